#ifndef MESSAGE_BOX_H
#define MESSAGE_BOX_H

#include "gui/base/window.h"

namespace GUI {

class Button;
class Label;
class VBoxContainer;
class WindowBox;

// A popup dialog showing a message above an "OK" button that hides it; the
// caller may add frames of its own to custom_vb, above the message. All
// frames are the window's and live as long as it.
class MessageBox : public Window {
	VBoxContainer *custom_vb;
	Label *label;
	WindowBox *window_box;
	Button *ok_button;

public:
	void show(const String &p_text);
	using Window::show;
	WindowBox *get_window_box() const { return window_box; }
	VBoxContainer *get_custom_vb() const { return custom_vb; }
	Button *get_ok_button() const { return ok_button; }

	MessageBox(Window *p_parent, int p_size_mode = SIZE_CENTER);
};

} // namespace GUI

#endif
