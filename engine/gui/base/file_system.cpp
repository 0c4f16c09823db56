#include "gui/base/file_system.h"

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

FileSystem::~FileSystem() {
}

} // namespace GUI
