// the GUI's file system on the engine's directory objects
#include "gui/base/file_system_dir_access.h"

#include "os/dir_access.h"
#include "os/memory.h"

// Connects the toolkit's file system interface to the engine's DirAccess. Once make_default has
// registered create_file_system as the creator, each object made forwards its calls to a DirAccess
// of its own, which it deletes at the end. Listing, drives and directory changes pass straight
// through, while file_exists, rename and remove first put their paths under the object's current
// directory with in_current_dir.
GUI::FileSystem *FileSystem_DirAccess::create_file_system() {
	return memnew(FileSystem_DirAccess);
}

// DirAccess takes the names of these three operations as the process
// does, so a relative one is first put under this object's own directory.
String FileSystem_DirAccess::in_current_dir(const String &p_path) {
	// With /home as the current directory, a.txt becomes /home/a.txt, while /tmp/a.txt is passed
	// on as it is.
	bool absolute = !p_path.empty() && (p_path[0] == '/' || p_path[0] == '\\');
	return absolute ? p_path : dir_access->get_current_dir() + "/" + p_path;
}

void FileSystem_DirAccess::make_default() {
	set_instance_func(create_file_system);
}

bool FileSystem_DirAccess::list_dir_begin() {
	return dir_access->list_dir_begin();
}

String FileSystem_DirAccess::get_next(bool *r_is_dir) {
	return dir_access->get_next(r_is_dir);
}

void FileSystem_DirAccess::list_dir_end() {
	dir_access->list_dir_end();
}

int FileSystem_DirAccess::get_drive_count() {
	return dir_access->get_drive_count();
}

String FileSystem_DirAccess::get_drive(int p_index) {
	return dir_access->get_drive(p_index);
}

bool FileSystem_DirAccess::change_dir(String p_dir) {
	return dir_access->change_dir(p_dir);
}

String FileSystem_DirAccess::get_current_dir() {
	return dir_access->get_current_dir();
}

bool FileSystem_DirAccess::make_dir(String p_dir) {
	return dir_access->make_dir(p_dir);
}

bool FileSystem_DirAccess::file_exists(String p_path) {
	return dir_access->file_exists(in_current_dir(p_path));
}

bool FileSystem_DirAccess::rename(String p_from, String p_to) {
	// DirAccess gives OK on success, so the comparison yields true on failure, as the interface
	// has it.
	return dir_access->rename(in_current_dir(p_from), in_current_dir(p_to)) != OK;
}

bool FileSystem_DirAccess::remove(String p_path) {
	return dir_access->remove(in_current_dir(p_path)) != OK;
}

FileSystem_DirAccess::FileSystem_DirAccess() :
		dir_access(DirAccess::create()) {
	ERR_FAIL_COND(!dir_access);
}

FileSystem_DirAccess::~FileSystem_DirAccess() {
	if (dir_access)
		memdelete(dir_access);
}
