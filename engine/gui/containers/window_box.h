#ifndef WINDOW_BOX_H
#define WINDOW_BOX_H

#include "gui/containers/box_container.h"
#include "gui/widgets/window_top.h"

namespace GUI {

// The frame of a dialog window: a title row (title bar and, when asked for
// at construction, a close button), a spacer of the skin's gap and a
// content column taking the free height. Built complete by the constructor;
// every part is a child and dies with the box.
class WindowBox : public VBoxContainer {
	Widget *spacer;
	WindowTop *window_top;
	VBoxContainer *vb;
	HBoxContainer *top_hb;

public:
	void set_in_window() override;

	// Into the content column.
	void add_frame(Frame *p_frame, int p_stretch = 0);
	HBoxContainer *get_top_hb() const { return top_hb; }
	WindowTop *get_window_top() const { return window_top; }

	explicit WindowBox(const String &p_title = String(), bool p_close_button = true);
	// Scripts pass a third flag, checked to be a boolean and otherwise unused.
	WindowBox(const String &p_title, bool p_close_button, bool) :
			WindowBox(p_title, p_close_button) {}
};

} // namespace GUI

#endif
