// dialog window frames
#include "gui/containers/window_box.h"

#include "gui/widgets/window_button.h"

namespace GUI {

// Stacks a title bar with an optional close button, a spacer whose height comes from the skin, and
// a content column that receives the frames added from outside.
void WindowBox::set_in_window() {
	spacer->set_minimum_size(Size(0, constant(C_WINDOWBOX_SPACER)));
}

void WindowBox::add_frame(Frame *p_frame, int p_stretch) {
	vb->add_frame(p_frame, p_stretch);
	vb->check_minimum_size();
}

WindowBox::WindowBox(const String &p_title, bool p_close_button) {
	top_hb = memnew(HBoxContainer);
	// Qualified, because the box's own add_frame goes to vb, which is created last.
	VBoxContainer::add_frame(top_hb, 0);
	window_top = memnew(WindowTop(p_title));
	top_hb->add_frame(window_top, 1);
	if (p_close_button)
		top_hb->add_frame(memnew(WindowButton(WindowButton::MODE_CLOSE)), 0);
	spacer = memnew(Widget);
	VBoxContainer::add_frame(spacer, 0);
	vb = memnew(VBoxContainer);
	VBoxContainer::add_frame(vb, 1);
}

} // namespace GUI
