#ifndef SCROLL_BOX_H
#define SCROLL_BOX_H

#include "gui/containers/box_container.h"
#include "gui/containers/grid_container.h"
#include "gui/containers/scroll_container.h"
#include "gui/widgets/arrow_button.h"
#include "gui/widgets/scroll_bar.h"

namespace GUI {

// A scroll container with a vertical bar on its right and a horizontal one
// below, optionally flanked by arrow buttons, in a two-column grid. The
// bars and arrows view the scroll container's ranges and hide while there
// is nothing to scroll. Every part is a child of the box (directly or
// nested) and dies with it; the arrows exist only when asked for.
class ScrollBox : public GridContainer {
	ScrollContainer *scroll;
	HScrollBar *h_scrollbar;
	VScrollBar *v_scrollbar;
	VBoxContainer *v_box;
	HBoxContainer *h_box;
	ArrowButton *arrow_up = nullptr;
	ArrowButton *arrow_down = nullptr;
	ArrowButton *arrow_left = nullptr;
	ArrowButton *arrow_right = nullptr;

	ArrowButton *add_arrow(BoxContainer *p_box, int p_dir, RangeBase *p_range);

public:
	// Only the first frame is taken.
	void set_frame(Frame *p_frame) { scroll->set_frame(p_frame); }
	void set_expand_h(bool p_expand) { scroll->set_expand_h(p_expand); }
	void set_expand_v(bool p_expand) { scroll->set_expand_v(p_expand); }
	void set_scroll_h(bool p_scroll) { scroll->set_scroll_h(p_scroll); }
	void set_scroll_v(bool p_scroll) { scroll->set_scroll_v(p_scroll); }
	bool get_expand_h() const { return scroll->get_expand_h(); }
	bool get_expand_v() const { return scroll->get_expand_v(); }
	bool get_scroll_h() const { return scroll->get_scroll_h(); }
	bool get_scroll_v() const { return scroll->get_scroll_v(); }
	RangeBase *get_h_range() const { return scroll->get_h_range(); }
	RangeBase *get_v_range() const { return scroll->get_v_range(); }
	HScrollBar *get_h_scrollbar() const { return h_scrollbar; }
	VScrollBar *get_v_scrollbar() const { return v_scrollbar; }
	ScrollContainer *get_scroll_container() const { return scroll; }
	// By direction (UP, LEFT, DOWN, RIGHT); null without arrows.
	ArrowButton *get_arrow(int p_dir) const;

	explicit ScrollBox(bool p_arrows = false);
};

} // namespace GUI

#endif
