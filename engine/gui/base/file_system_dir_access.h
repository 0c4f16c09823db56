#ifndef FILE_SYSTEM_DIR_ACCESS_H
#define FILE_SYSTEM_DIR_ACCESS_H

#include "gui/base/file_system.h"

class DirAccess;

// The GUI's file system on the engine's DirAccess, which it owns.
class FileSystem_DirAccess : public GUI::FileSystem {
	DirAccess *dir_access;

	static GUI::FileSystem *create_file_system();

public:
	// Registers FileSystem_DirAccess as what GUI::FileSystem::instance_func()
	// makes.
	static void make_default();

	// Reports when no DirAccess can be made, and keeps none.
	FileSystem_DirAccess();
	~FileSystem_DirAccess() override;
};

#endif
