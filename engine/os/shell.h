#ifndef SHELL_H
#define SHELL_H

#include "types/singleton_link.h"
#include "types/string/ustring.h"

// The desktop shell: open a document, folder or address with its default
// program, and the text clipboard. One platform implementation is made at
// set-up and reached through get_singleton(); the clipboard operations
// belong to the main thread.
class Shell {
	SingletonLink<Shell> link; // the newest live shell is the singleton

public:
	// Opens p_path with its default program; the outcome is not reported.
	virtual void execute(const String &p_path) = 0;
	// Puts the text on the clipboard as 8-bit text ("?" for characters
	// above 127). The base keeps no clipboard and does nothing.
	virtual void clipput(const String &p_text);
	// The clipboard's text, or an empty String.
	virtual String clipget();

	static Shell *get_singleton();
	// Prints the clipboard text on standard output.
	void print_clip();

	Shell();
	virtual ~Shell();
};

#endif
