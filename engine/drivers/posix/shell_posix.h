#ifndef SHELL_POSIX_H
#define SHELL_POSIX_H

#include "drivers/x11/clipboard_x11.h"
#include "os/shell.h"
#include "types/mem_owner.h"

// Opens documents with xdg-open. The clipboard is the X11 CLIPBOARD
// selection when an X display can be opened, otherwise a buffer private to
// this process. The X connection (and its event thread) is opened on the
// first clipboard use, not when the shell is made: most programs never use
// the clipboard, and start-up should not pay for it.
class ShellPosix : public Shell {
	MemOwner<ClipboardX11> x11_clipboard; // null without an X display
	bool x11_tried = false; // whether the connection was tried already
	CharString clip_buffer;

	// The X11 clipboard, opened at the first call; null without a display.
	ClipboardX11 *x11();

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
