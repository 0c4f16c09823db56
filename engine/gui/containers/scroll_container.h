#ifndef SCROLL_CONTAINER_H
#define SCROLL_CONTAINER_H

#include "gui/base/container.h"
#include "gui/base/range.h"

namespace GUI {

// Shows one child through a window of its own size, moved by two ranges
// (one per axis) that scroll bars or scripts drive; the wheel scrolls too.
// After each scroll update the child's element sits at minus the ranges'
// values with its minimum size, and each range spans 0 to that size with
// the container's size as page.
class ScrollContainer : public Container {
	Range h_range;
	Range v_range;
	bool expand_h = false; // the child at least as wide as the container
	bool expand_v = false;
	bool scroll_h = true; // minimum width 0 instead of the child's
	bool scroll_v = true;

	Element *child_element() const { return get_element_list_first(); }
	void update_scroll();
	void h_scrolled(double p_value);
	void v_scrolled(double p_value);
	void flag_changed();

public:
	void check_minimum_size() override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;
	String get_type() override;

	// Only the first frame is taken.
	void set_frame(Frame *p_frame);
	void set_expand_h(bool p_expand);
	void set_expand_v(bool p_expand);
	void set_scroll_h(bool p_scroll);
	void set_scroll_v(bool p_scroll);
	bool get_expand_h() const { return expand_h; }
	bool get_expand_v() const { return expand_v; }
	bool get_scroll_h() const { return scroll_h; }
	bool get_scroll_v() const { return scroll_v; }
	RangeBase *get_h_range() { return &h_range; }
	RangeBase *get_v_range() { return &v_range; }

	ScrollContainer();
};

} // namespace GUI

#endif
