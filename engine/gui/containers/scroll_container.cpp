// a container that shows part of a larger child
#include "gui/containers/scroll_container.h"

#include "gui/base/window.h"
#include "os/keyboard.h"

namespace GUI {

// Shows a movable part of one child by giving it a negative offset taken from two ranges. Layout
// changes go through update_scroll, which sets the ranges' limits from the child and container
// sizes and then places the child. A later change of a range's value arrives through its signal
// and only moves the element, without a new layout.
void ScrollContainer::update_scroll() {
	Element *element = child_element();
	if (!element)
		return;
	Size area = get_size_cache();
	Size m = element->frame->get_minimum_size();
	// An expanding child fills the container when its minimum is smaller, which leaves nothing to
	// scroll on that axis.
	if (expand_h)
		m.x = MAX(m.x, area.x);
	if (expand_v)
		m.y = MAX(m.y, area.y);
	h_range.set_min(0);
	h_range.set_max(m.x);
	h_range.set_page(area.x);
	if (m.x < area.x)
		h_range.set(0);
	v_range.set_min(0);
	v_range.set_max(m.y);
	v_range.set_page(area.y);
	if (m.y < area.y)
		v_range.set(0);
	// The values are read back after the limits are set. A 300x200 child in a 100x100 area with
	// the ranges at 50 and 0 gets position (-50, 0) and keeps its size of 300x200.
	element->rect = Rect(Point(-clamp_to_int(h_range.get()), -clamp_to_int(v_range.get())), m);
	element->frame->resize_tree(m);
}

void ScrollContainer::h_scrolled(double p_value) {
	Element *element = child_element();
	if (!element)
		return;
	element->rect.pos.x = -clamp_to_int(p_value);
	update();
}

void ScrollContainer::v_scrolled(double p_value) {
	Element *element = child_element();
	if (!element)
		return;
	element->rect.pos.y = -clamp_to_int(p_value);
	update();
}

// Before the window has a root with a painter the flag is only stored.
void ScrollContainer::flag_changed() {
	Window *window = get_window();
	if (window && window->get_root() && window->get_root()->get_painter())
		adjust_minimum_size();
}

// The child's minimum can change while the container's own stays 0 on a scrolling axis, so the
// ranges are updated on each check.
void ScrollContainer::check_minimum_size() {
	Container::check_minimum_size();
	update_scroll();
}

void ScrollContainer::mouse_button(const Point &, int p_button, bool p_pressed, int p_modifier_mask) {
	if (!p_pressed || (p_button != BUTTON_WHEEL_UP && p_button != BUTTON_WHEEL_DOWN))
		return;
	// Alt turns the wheel sideways, and the other way round: down goes left.
	bool sideways = p_modifier_mask & KEY_MASK_ALT;
	Range &range = sideways ? h_range : v_range;
	// Wheel down gives 1 without Alt and -1 with it. A step is an eighth of the page, so a page of
	// 200 moves by 25.
	double direction = (p_button == BUTTON_WHEEL_DOWN) != sideways ? 1 : -1;
	range.set(range.get() + direction * range.get_page() * 0.125);
	if (get_window())
		get_window()->stop_event();
}

// A scrolling axis asks for no room, which lets the container be smaller than its child.
Size ScrollContainer::get_minimum_size_internal() {
	Element *element = child_element();
	if (!element)
		return Size();
	Size minimum = element->frame->get_minimum_size();
	if (scroll_h)
		minimum.x = 0;
	if (scroll_v)
		minimum.y = 0;
	return minimum;
}

void ScrollContainer::resize_internal(const Size &) {
	update_scroll();
}

String ScrollContainer::get_type() {
	return "ScrollContainer";
}

void ScrollContainer::set_frame(Frame *p_frame) {
	if (!child_element())
		add_frame_internal(p_frame, false);
}

void ScrollContainer::set_expand_h(bool p_expand) {
	expand_h = p_expand;
	flag_changed();
}

void ScrollContainer::set_expand_v(bool p_expand) {
	expand_v = p_expand;
	flag_changed();
}

void ScrollContainer::set_scroll_h(bool p_scroll) {
	scroll_h = p_scroll;
	flag_changed();
}

void ScrollContainer::set_scroll_v(bool p_scroll) {
	scroll_v = p_scroll;
	flag_changed();
}

ScrollContainer::ScrollContainer() {
	set_clipping(true);
	Method1<double> h;
	h.set(this, &ScrollContainer::h_scrolled);
	h_range.value_changed_signal.connect(h);
	Method1<double> v;
	v.set(this, &ScrollContainer::v_scrolled);
	v_range.value_changed_signal.connect(v);
}

} // namespace GUI
