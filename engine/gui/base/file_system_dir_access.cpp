#include "gui/base/file_system_dir_access.h"

#include "os/dir_access.h"
#include "os/memory.h"

GUI::FileSystem *FileSystem_DirAccess::create_file_system() {
	return memnew(FileSystem_DirAccess);
}

void FileSystem_DirAccess::make_default() {
	set_instance_func(create_file_system);
}

FileSystem_DirAccess::FileSystem_DirAccess() :
		dir_access(DirAccess::create()) {
	ERR_FAIL_COND(!dir_access);
}

FileSystem_DirAccess::~FileSystem_DirAccess() {
	if (dir_access)
		memdelete(dir_access);
}
