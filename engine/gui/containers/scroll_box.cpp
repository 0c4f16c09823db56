// scroll containers with their bars
#include "gui/containers/scroll_box.h"

namespace GUI {

// Assembles a scroll container, its two bars and optional arrow buttons into a two-column grid.
// The bars and arrows share the scroll container's two ranges, so moving one of them scrolls the
// child and updates the others through the range.
ArrowButton *ScrollBox::add_arrow(BoxContainer *p_box, int p_dir, RangeBase *p_range) {
	ArrowButton *arrow = memnew(ArrowButton(p_dir));
	p_box->add_frame(arrow, 0);
	arrow->set_range(p_range);
	arrow->set_auto_hide(true);
	arrow->set_page_increment(true);
	return arrow;
}

ArrowButton *ScrollBox::get_arrow(int p_dir) const {
	switch (p_dir) {
		case UP:
			return arrow_up;
		case LEFT:
			return arrow_left;
		case DOWN:
			return arrow_down;
		case RIGHT:
			return arrow_right;
	}
	return nullptr;
}

// The order of adding decides the cells: the scroll area comes first, the vertical bar's box lands
// beside it and the horizontal bar's box starts the second row. The scroll container must come
// first for another reason too, since it holds the ranges handed out below.
ScrollBox::ScrollBox(bool p_arrows) :
		GridContainer(2) {
	scroll = memnew(ScrollContainer);
	add_frame(scroll, true, true);
	v_box = memnew(VBoxContainer);
	add_frame(v_box, false, true);
	h_box = memnew(HBoxContainer);
	add_frame(h_box, true, false);
	v_box->set_separation(0);
	h_box->set_separation(0);
	h_scrollbar = memnew(HScrollBar);
	v_scrollbar = memnew(VScrollBar);
	// The up arrow is added before the bar and the down arrow after it, so they end up at opposite
	// ends.
	if (p_arrows)
		arrow_up = add_arrow(v_box, UP, get_v_range());
	v_box->add_frame(v_scrollbar, 1);
	if (p_arrows) {
		arrow_down = add_arrow(v_box, DOWN, get_v_range());
		arrow_left = add_arrow(h_box, LEFT, get_h_range());
	}
	h_box->add_frame(h_scrollbar, 1);
	if (p_arrows)
		arrow_right = add_arrow(h_box, RIGHT, get_h_range());
	v_scrollbar->set_range(get_v_range(), false);
	h_scrollbar->set_range(get_h_range(), false);
	v_scrollbar->set_auto_hide(true);
	h_scrollbar->set_auto_hide(true);
}

} // namespace GUI
