#ifndef SHELL_POSIX_H
#define SHELL_POSIX_H

#include "os/shell.h"

class ClipboardX11;

// Opens documents with xdg-open. The clipboard is the X11 CLIPBOARD
// selection when an X display can be opened, otherwise a buffer private to
// this process.
class ShellPosix : public Shell {
	ClipboardX11 *x11_clipboard; // null without an X display
	CharString clip_buffer;

public:
	// Runs xdg-open with p_path as its one argument, never through a
	// command interpreter, so no text in the path is taken as a command.
	void execute(const String &p_path) override;
	void clipput(const String &p_text) override;
	String clipget() override;

	ShellPosix();
	~ShellPosix() override;
};

#endif
