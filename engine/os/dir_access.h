#ifndef DIR_ACCESS_H
#define DIR_ACCESS_H

#include "types/error_list.h"
#include "types/string/ustring.h"

// The engine's directory handle: lists a directory, moves through the tree,
// makes, renames, removes and copies entries. Each object keeps its own
// current directory, so two users never disturb each other or the process.
// Paths go through the resource-path translation first.
class DirAccess {
public:
	typedef DirAccess *(*CreateFunc)();

protected:
	static CreateFunc create_func;

	// Whether the two paths name one and the same existing file. Without a
	// file system to ask (a directory implemented by a script), equal paths
	// are the same file.
	virtual bool is_same_file(String p_a, String p_b);

public:
	// Starts a listing of the current directory; true when it could not be
	// started.
	virtual bool list_dir_begin() = 0;
	// The next entry's name and, through r_is_dir, whether it is a
	// directory; an empty String after the last one (which ends the
	// listing) or when no listing is open.
	virtual String get_next(bool *r_is_dir = nullptr) = 0;
	virtual void list_dir_end() = 0;

	virtual int get_drive_count() = 0;
	// An empty String for an index outside the drives.
	virtual String get_drive(int p_drive) = 0;

	// Relative paths are taken from this object's current directory. True
	// on failure, and the current directory stays.
	virtual bool change_dir(String p_dir) = 0;
	// Always absolute.
	virtual String get_current_dir() = 0;
	// True on failure, as change_dir.
	virtual bool make_dir(String p_dir) = 0;
	// True for an existing entry that is not a directory.
	virtual bool file_exists(String p_file) = 0;
	// -1: unknown.
	virtual int get_space_left() = 0;

	// Copies the file's bytes through two FileAccess objects. A file is
	// never copied onto itself (that would empty it first).
	virtual Error copy(String p_from, String p_to);
	// Replaces an existing file at p_to; a directory there is refused.
	virtual Error rename(String p_from, String p_to) = 0;
	// A directory must be empty.
	virtual Error remove(String p_name) = 0;
	// Hands the entries of the directory p_dir (names made, renamed or
	// removed in it) to the storage device, so they survive a power loss.
	// Without a device behind it there is nothing to do.
	virtual Error sync_dir(String p_dir);

	virtual ~DirAccess();

	// A new object of the registered platform class, owned by the caller
	// (memdelete it); null, with a report, when none is registered.
	static DirAccess *create();
};

#endif
