#ifndef FILE_SYSTEM_DIR_ACCESS_H
#define FILE_SYSTEM_DIR_ACCESS_H

#include "gui/base/file_system.h"

class DirAccess;

// The GUI's file system on the engine's DirAccess, which it owns: each
// operation forwards to the DirAccess operation of the same name, with
// DirAccess's Error results turned into failure flags.
class FileSystem_DirAccess : public GUI::FileSystem {
	DirAccess *dir_access; // null only when none could be made

	static GUI::FileSystem *create_file_system();
	String in_current_dir(const String &p_path);

public:
	// Registers FileSystem_DirAccess as what GUI::FileSystem::instance_func()
	// makes.
	static void make_default();

	bool list_dir_begin() override;
	String get_next(bool *r_is_dir) override;
	void list_dir_end() override;
	int get_drive_count() override;
	String get_drive(int p_index) override;
	bool change_dir(String p_dir) override;
	String get_current_dir() override;
	bool make_dir(String p_dir) override;
	bool file_exists(String p_path) override;
	bool rename(String p_from, String p_to) override;
	bool remove(String p_path) override;

	// Reports when no DirAccess can be made, and keeps none.
	FileSystem_DirAccess();
	~FileSystem_DirAccess() override;
};

#endif
