// rows and columns with stretch ratios
#include "gui/containers/box_container.h"

#include <cstdint>

#include "gui/base/widget.h"
#include "os/memory.h"

namespace GUI {

namespace {

// Whether p_space * p_stretch / p_total (p_total > 0), rounded as int
// division rounds, reaches p_minimum. Where the product is not negative the
// comparison needs no division: it runs for every stretching child of every
// placement.
bool share_covers_minimum(int p_space, int p_stretch, int p_total, int p_minimum) {
	int64_t product = int64_t(p_space) * p_stretch;
	if (product < 0)
		return product / p_total >= p_minimum;
	return product >= int64_t(p_minimum) * p_total;
}

} // namespace

// Asks which functions the frame's virtual table holds (g++ converts a
// member function bound to an object to the address of the function it
// calls), so a script class, whose wrapper replaces every virtual, never
// counts.
bool BoxContainer::repeats_resize_as_nothing(Frame *p_frame) {
	using ResizeCall = void (*)(Frame *, const Size &);
	using ResizeInternalCall = void (*)(Container *, const Size &);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
	ResizeCall resize_tree = (ResizeCall)(p_frame->*(&Frame::resize_tree));
	ResizeCall resize = (ResizeCall)(p_frame->*(&Frame::resize));
	if (resize_tree == (ResizeCall)(&Frame::resize_tree))
		return resize == (ResizeCall)(&Frame::resize) || resize == (ResizeCall)(&Widget::resize);
	if (resize_tree != (ResizeCall)(&Container::resize_tree) || resize != (ResizeCall)(&Frame::resize))
		return false;
	// Only a container's table holds Container::resize_tree, and only a
	// box's holds BoxContainer::resize_internal.
	Container *container = static_cast<Container *>(p_frame);
	if ((ResizeInternalCall)(container->*(&Container::resize_internal)) != (ResizeInternalCall)(&BoxContainer::resize_internal))
		return false;
#pragma GCC diagnostic pop
	BoxContainer *box = static_cast<BoxContainer *>(container);
	return box->placement.settled && box->sums.stamp == box->layout_stamp();
}

int BoxContainer::get_separation() {
	return separation < 0 ? constant(C_BOX_CONTAINER_DEFAULT_SEPARATION) : separation;
}

Size BoxContainer::get_minimum_size_internal() {
	int s = get_separation();
	int main = 0;
	int cross = 0;
	int visible = 0;
	for (Element *e = get_element_list_first(); e; e = e->next) {
		e->prefetch_next_frame();
		if (!e->frame->is_visible())
			continue;
		Size minimum = e->frame->get_minimum_size();
		main += main_of(minimum);
		cross = MAX(cross, cross_of(minimum));
		visible++;
	}
	if (visible > 1)
		main += s * (visible - 1);
	return vertical ? Size(cross, main) : Size(main, cross);
}

// r_space is not negative here. The child needing the most space per
// stretch unit covers its minimum only if every other does: an unchanged
// layout then needs no walk over the children.
void BoxContainer::drop_out_small_shares(int &r_space, int &r_total) {
	if (r_total > 0 && share_covers_minimum(r_space, sums.neediest_stretch, r_total, sums.neediest_min))
		return;
	bool dropped = true;
	while (dropped && r_total > 0) {
		dropped = false;
		for (Element *e = get_element_list_first(); e; e = e->next) {
			BoxElement *b = box(e);
			if (!b->stretching || share_covers_minimum(r_space, b->stretch, r_total, b->min_main))
				continue;
			b->stretching = false;
			sums.marks_dropped = true;
			r_total -= b->stretch;
			r_space -= b->min_main;
			dropped = true;
			break; // the shares changed: check again from the first child
		}
	}
}

bool BoxContainer::read_children(ChildSums &r_sums) {
	bool unchanged = true;
	for (Element *e = get_element_list_first(); e; e = e->next) {
		e->prefetch_next_frame();
		BoxElement *b = box(e);
		bool shown = e->frame->is_visible();
		unchanged = unchanged && shown == b->shown;
		b->shown = shown;
		b->stretching = false; // hidden children take no share
		if (!shown)
			continue;
		Size minimum = e->frame->get_minimum_size();
		bool fills_vertical = e->frame->can_fill_vertical();
		bool fills_horizontal = e->frame->can_fill_horizontal();
		unchanged = unchanged && main_of(minimum) == b->min_main && cross_of(minimum) == b->min_cross && fills_vertical == b->fills_vertical && fills_horizontal == b->fills_horizontal;
		b->min_main = main_of(minimum);
		b->min_cross = cross_of(minimum);
		b->fills_vertical = fills_vertical;
		b->fills_horizontal = fills_horizontal;
		b->stretching = b->stretch > 0;
		r_sums.visible++;
		r_sums.min_all += b->min_main;
		if (b->stretching) {
			r_sums.total += b->stretch;
			r_sums.min_stretching += b->min_main;
			r_sums.note_need(b->min_main, b->stretch);
		}
	}
	return unchanged;
}

void BoxContainer::reuse_children_read() {
	for (Element *e = get_element_list_first(); e; e = e->next) {
		BoxElement *b = box(e);
		b->stretching = b->shown && b->stretch > 0;
	}
	sums.marks_dropped = false;
}

// In the order place() resizes them.
bool BoxContainer::resize_children_as_placed() {
	bool all_repeat_as_nothing = true;
	for (Element *e = get_element_list_first(); e; e = e->next) {
		e->prefetch_next_frame();
		if (!e->frame->is_visible())
			continue;
		e->frame->resize_tree(e->rect.size);
		all_repeat_as_nothing = all_repeat_as_nothing && repeats_resize_as_nothing(e->frame);
	}
	return all_repeat_as_nothing;
}

bool BoxContainer::placed_as_now(const Size &p_size, int p_separation) const {
	return placement.valid && placement.size == p_size && placement.separation == p_separation && placement.visible == sums.visible;
}

void BoxContainer::resize_internal(const Size &p_size) {
	int s = get_separation();
	int main_size = main_of(p_size);
	LayoutStamp stamp = layout_stamp(); // before reading: a change while reading outdates it
	bool read_before = stamp == sums.stamp;
	if (read_before && placement.settled && placed_as_now(p_size, s))
		return; // nothing below changed since the whole subtree was laid out
	bool children_unchanged = true;
	if (!read_before) {
		sums = ChildSums();
		children_unchanged = read_children(sums);
		sums.stamp = stamp;
	}
	if (children_unchanged && placed_as_now(p_size, s)) {
		// Each child may have been resized by hand since (which moves the
		// stamp) or may react to every resize: the rectangles are handed
		// down again.
		bool all_repeat_as_nothing = resize_children_as_placed();
		placement.settled = all_repeat_as_nothing && layout_stamp() == stamp;
		return;
	}
	if (read_before && sums.marks_dropped)
		reuse_children_read();
	placement = Placement();
	int avail = main_size - s * (sums.visible - 1);
	int space = sums.min_stretching + (avail - sums.min_all);
	if (space < 0)
		return; // too small: the children keep their rectangles
	int total = sums.total;
	drop_out_small_shares(space, total);
	if (space < 0) {
		GUI_PRINT_ERROR("Negative stretchable space");
		return;
	}
	bool all_repeat_as_nothing = place(main_size, cross_of(p_size), space, total, s);
	placement = { true, p_size, s, sums.visible, all_repeat_as_nothing && layout_stamp() == stamp };
}

bool BoxContainer::place(int p_main_size, int p_cross_size, int p_space, int p_total, int p_separation) {
	int end = p_total ? p_main_size : p_main_size - p_space;
	bool first_placed = true;
	bool all_repeat_as_nothing = true;
	Element *earliest = get_element_list_last();
	// From the far end, newest child first, so in insertion order the
	// children run from the near end to the far end.
	for (Element *e = get_element_list_first(); e; e = e->next) {
		e->prefetch_next_frame();
		if (!e->frame->is_visible())
			continue;
		BoxElement *b = box(e);
		int length = b->stretching ? p_space * b->stretch / p_total : b->min_main;
		int position = end - length - (first_placed ? 0 : p_separation);
		first_placed = false;
		end = position;
		if (e == earliest && position > 0) {
			length += position; // the earliest child takes the division remainder
			position = 0;
		}
		bool fills_main = vertical ? b->fills_vertical : b->fills_horizontal;
		if (!fills_main) {
			position += (length - b->min_main) / 2;
			length = b->min_main;
		}
		b->set_rect_as_read(vertical ? Rect(Point(0, position), Size(p_cross_size, length)) : Rect(Point(position, 0), Size(length, p_cross_size)), vertical);
		e->frame->resize_tree(e->rect.size);
		all_repeat_as_nothing = all_repeat_as_nothing && repeats_resize_as_nothing(e->frame);
	}
	return all_repeat_as_nothing;
}

void BoxContainer::BoxElement::set_rect_as_read(Rect p_rect, bool p_vertical) {
	Size minimum = p_vertical ? Size(min_cross, min_main) : Size(min_main, min_cross);
	if (!fills_vertical) {
		p_rect.pos.y += (p_rect.size.y - minimum.y) / 2;
		p_rect.size.y = minimum.y;
	}
	if (!fills_horizontal) {
		p_rect.pos.x += (p_rect.size.x - minimum.x) / 2;
		p_rect.size.x = minimum.x;
	}
	rect = p_rect;
}

Container::Element *BoxContainer::create_new_element() {
	return memnew(BoxElement);
}

void BoxContainer::add_frame(Frame *p_frame, int p_stretch) {
	Element *element = add_frame_internal(p_frame, false);
	if (!element)
		return;
	box(element)->stretch = p_stretch;
	check_minimum_size();
}

void BoxContainer::set_separation(int p_separation) {
	separation = p_separation;
	drop_layout_caches();
}

BoxContainer::BoxContainer(bool p_vertical) :
		vertical(p_vertical) {
	keep_minimum_between_passes();
}

} // namespace GUI
