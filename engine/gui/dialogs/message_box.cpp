// message boxes: a text and an OK button in a popup
#include "gui/dialogs/message_box.h"

#include "gui/containers/box_container.h"
#include "gui/containers/center_container.h"
#include "gui/containers/window_box.h"
#include "gui/dialogs/centered.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "os/memory.h"

namespace GUI {

// Shows a text in a popup until it is dismissed. The constructor builds the frames once, and each
// show only replaces the label's text.
void MessageBox::show(const String &p_text) {
	label->set_text(p_text);
	Window::show();
}

MessageBox::MessageBox(Window *p_parent, int p_size_mode) :
		Window(p_parent, MODE_POPUP, p_size_mode) {
	window_box = memnew(WindowBox("!!", true));
	set_root_frame(window_box);
	custom_vb = memnew(VBoxContainer);
	window_box->add_frame(custom_vb, 1);
	label = memnew(Label);
	window_box->add_frame(label);
	ok_button = memnew(Button("OK"));
	window_box->add_frame(centered(ok_button));
	Method close;
	// The cast makes the object's type agree with the class in &Window::hide. No signal of the
	// box's own reports the press.
	close.set(static_cast<Window *>(this), &Window::hide);
	ok_button->pressed_signal.connect(close);
}

} // namespace GUI
