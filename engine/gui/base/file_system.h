#ifndef GUI_FILE_SYSTEM_H
#define GUI_FILE_SYSTEM_H

#include "types/string/ustring.h"

namespace GUI {

// The toolkit's view of a directory tree, through which its file dialogs
// read the disk, so the toolkit has no tie to the operating system. Each
// object has its own current directory, against which every relative name
// is taken. Failure flags are true on failure. The engine registers the
// creator of its implementation at set-up.
class FileSystem {
public:
	typedef FileSystem *(*InstanceFunc)();

private:
	static InstanceFunc creator;

public:
	static void set_instance_func(InstanceFunc p_creator);
	// A new file system owned by the caller; null when no creator is
	// registered.
	static FileSystem *instance_func();
	static bool has_instance_func();

	virtual bool list_dir_begin() = 0;
	// An empty String when the listing is exhausted.
	virtual String get_next(bool *r_is_dir) = 0;
	virtual void list_dir_end() = 0;
	virtual int get_drive_count() = 0;
	virtual String get_drive(int p_index) = 0;
	virtual bool change_dir(String p_dir) = 0;
	virtual String get_current_dir() = 0;
	virtual bool make_dir(String p_dir) = 0;
	virtual bool file_exists(String p_path) = 0;
	// A directory that cannot be entered gives the current directory; the
	// current directory is the same afterwards.
	virtual String get_abs_dir_path(String p_dir);
	// Only "/" separates the directory part from the name.
	virtual String get_abs_file_path(String p_file);
	virtual bool rename(String p_from, String p_to) = 0;
	virtual bool remove(String p_path) = 0;
	virtual ~FileSystem();
};

} // namespace GUI

#endif
