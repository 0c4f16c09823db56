#ifndef SCROLL_BAR_H
#define SCROLL_BAR_H

#include "gui/base/range_owner.h"
#include "gui/widgets/drag_axis.h"

namespace GUI {

// Shows the visible page of its range as a grabber whose length is in
// proportion to the page: a click beside the grabber pages, a drag moves it
// in unit-value space, the wheel scrolls a quarter page and the arrow, Home
// and End keys step. Geometry follows the size last given to resize.
class ScrollBar : public RangeOwner {
	static bool can_focus_by_default;

	DragAxis axis;

	int background_key() const;
	int grabber_key() const;
	int area();
	int grabber_length(int p_area);
	int grabber_offset(int p_area);
	double unit_position(const Point &p_pos, int p_area) const;
	void page_or_grab(const Point &p_pos);

public:
	void resize(const Size &p_size) override;
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	String get_type() override;

	// For scroll bars made from now on.
	static void set_can_focus_by_default(bool p_can_focus) { can_focus_by_default = p_can_focus; }

	explicit ScrollBar(int p_orientation = HORIZONTAL);
};

class HScrollBar : public ScrollBar {
public:
	HScrollBar() :
			ScrollBar(HORIZONTAL) {}
};

class VScrollBar : public ScrollBar {
public:
	VScrollBar() :
			ScrollBar(VERTICAL) {}
};

} // namespace GUI

#endif
