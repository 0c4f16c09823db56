#ifndef DIR_ACCESS_POSIX_H
#define DIR_ACCESS_POSIX_H

#include "os/dir_access.h"

#include <dirent.h>

// DirAccess on the POSIX directory calls. The object's current directory is
// its own absolute path; the process's working directory is never changed.
// A POSIX file system has no drives (one root, no letters), so the drive
// count is 0: a file dialog then hides its drive selector and its dotfiles,
// as is usual on this platform. A listing gives "." and ".." first, then
// the other entries in the order the system returns them.
class DirAccessPosix : public DirAccess {
	DIR *dir = nullptr; // the open listing
	int dots_left = 0; // "." and ".." still to give out
	String current_dir;

	static DirAccess *create_posix();

	// p_path translated, and taken from current_dir when relative.
	String from_current_dir(String p_path) const;

protected:
	bool is_same_file(String p_a, String p_b) override;

public:
	bool list_dir_begin() override;
	String get_next(bool *r_is_dir = nullptr) override;
	void list_dir_end() override;

	int get_drive_count() override;
	String get_drive(int p_drive) override;

	bool change_dir(String p_dir) override;
	String get_current_dir() override;
	bool make_dir(String p_dir) override;
	// Relative to the process's working directory.
	bool file_exists(String p_file) override;
	int get_space_left() override;

	// Both relative to the process's working directory. The target, when it
	// is a file, is replaced in one step.
	Error rename(String p_from, String p_to) override;
	// Relative to the process's working directory.
	Error remove(String p_name) override;
	Error sync_dir(String p_dir) override;

	// Starts in the process's working directory.
	DirAccessPosix();
	~DirAccessPosix() override;

	// Registers DirAccessPosix as what DirAccess::create makes.
	static void set_as_default();
};

#endif
