// titled, indented groups
#include "gui/containers/margin_group.h"

namespace GUI {

// Builds a title row above an indented column and sends frames added from outside into that
// column; the indent is a spacer whose width is read from the skin on entering a window.
void MarginGroup::set_in_window() {
	spacer->set_minimum_size(Size(constant(C_MARGIN_GROUP_SPACER_SIZE), 0));
}

void MarginGroup::add_frame(Frame *p_frame, int p_stretch) {
	content->add_frame(p_frame, p_stretch);
}

MarginGroup::MarginGroup(const String &p_text) {
	label_hb = memnew(HBoxContainer);
	// The qualified call adds to the group itself; the group's own add_frame would go to content,
	// which is not created yet.
	VBoxContainer::add_frame(label_hb, 0);
	label = memnew(Label(p_text));
	label_hb->add_frame(label, 0);
	HBoxContainer *indented = memnew(HBoxContainer);
	VBoxContainer::add_frame(indented, 1);
	spacer = memnew(Widget);
	indented->add_frame(spacer, 0);
	content = memnew(VBoxContainer);
	indented->add_frame(content, 1);
}

} // namespace GUI
