#ifndef MARGIN_GROUP_H
#define MARGIN_GROUP_H

#include "gui/containers/box_container.h"
#include "gui/widgets/label.h"

namespace GUI {

// A titled group: a title row on top and, below it, a content column
// indented by a spacer of the skin's margin-group width (taken when the
// group enters a window). Every part is a child and dies with the group.
class MarginGroup : public VBoxContainer {
	Widget *spacer;
	VBoxContainer *content;
	HBoxContainer *label_hb;
	Label *label;

public:
	void set_in_window() override;

	// Into the content column.
	void add_frame(Frame *p_frame, int p_stretch = 0);
	void set_label_text(const String &p_text) { label->set_text(p_text); }
	// The title row, for more frames beside the title.
	HBoxContainer *get_label_hb() const { return label_hb; }

	explicit MarginGroup(const String &p_text = String());
};

} // namespace GUI

#endif
