#ifndef GUI_FILE_SYSTEM_H
#define GUI_FILE_SYSTEM_H

namespace GUI {

// Stand-in: the GUI toolkit's browsing operations.
// The toolkit's view of a directory tree, through which its file dialogs
// read the disk. The engine registers the creator of its implementation at
// set-up; the browsing operations come with the toolkit.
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

	virtual ~FileSystem();
};

} // namespace GUI

#endif
