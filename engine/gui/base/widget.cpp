// leaf elements of GUI trees
#include "gui/base/widget.h"

namespace GUI {

// Gives leaf frames their minimum size and do-nothing defaults for drawing and input. The minimum
// is the larger value per axis: a computed (40, 10) and a set (20, 16) give (40, 16).
void Widget::set_minimum_size(const Size &p_size) {
	minimum_size = p_size;
	drop_holder_layout_caches();
}

Size Widget::get_minimum_size() {
	// Outside a window there is no skin to measure with, so only the set minimum counts.
	if (!get_window())
		return minimum_size;
	Size internal = get_minimum_size_internal();
	return Size(MAX(internal.x, minimum_size.x), MAX(internal.y, minimum_size.y));
}

void Widget::resize(const Size &) {
}

void Widget::draw_tree(const Point &p_pos, const Size &p_size, const Rect &p_exposed) {
	draw(p_pos, p_size, p_exposed);
}

void Widget::draw(const Point &, const Size &, const Rect &) {
}

void Widget::mouse_button(const Point &, int, bool, int) {
}

void Widget::mouse_doubleclick(const Point &, int) {
}

void Widget::mouse_motion(const Point &, const Point &, int) {
}

bool Widget::key(unsigned int, unsigned int, bool, bool, int) {
	// False lets Window::key go on to its focus keys and the unhandled signal.
	return false;
}

Frame *Widget::find_closest_focusable_to(const Point &, int, int &) {
	return nullptr;
}

Size Widget::get_minimum_size_internal() {
	return Size();
}

} // namespace GUI
