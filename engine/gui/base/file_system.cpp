// the GUI's directory-tree interface
#include "gui/base/file_system.h"

#include "types/script_detach.h"

namespace GUI {

FileSystem::InstanceFunc FileSystem::creator = nullptr;

void FileSystem::set_instance_func(InstanceFunc p_creator) {
	creator = p_creator;
}

FileSystem *FileSystem::instance_func() {
	return creator ? creator() : nullptr;
}

bool FileSystem::has_instance_func() {
	return creator != nullptr;
}

String FileSystem::get_abs_dir_path(String p_dir) {
	String current = get_current_dir();
	change_dir(p_dir); // a failure leaves the current directory, which is the answer then
	String absolute = get_current_dir();
	change_dir(current);
	return absolute;
}

String FileSystem::get_abs_file_path(String p_file) {
	int slash = p_file.find_last("/");
	String dir = slash >= 0 ? p_file.substr(0, slash) : String();
	String name = slash >= 0 ? p_file.substr(slash + 1, p_file.length() - slash - 1) : p_file;
	return get_abs_dir_path(dir) + "/" + name;
}

FileSystem::~FileSystem() {
	script_detach(this); // a script still holding it then holds nothing
}

} // namespace GUI
