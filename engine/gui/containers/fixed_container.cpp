// children at stored positions
#include "gui/containers/fixed_container.h"

#include "os/memory.h"

namespace GUI {

// Places children at coordinates the caller chose, keeping a position and a requested size in each
// child's list element. The minimum-size pass and the resize pass both take a child's real size
// from placed_size, so the space asked for matches the space used. The setters and getters look
// the element up by frame, and a frame that is not a child is ignored or reads as zero.
FixedContainer::FixedElement *FixedContainer::find_fixed(Frame *p_frame) {
	for (Element *e = get_element_list_first(); e; e = e->next) {
		if (e->frame == p_frame)
			return static_cast<FixedElement *>(e);
	}
	return nullptr;
}

Size FixedContainer::placed_size(FixedElement *p_element) {
	Size minimum = p_element->frame->get_minimum_size();
	return Size(MAX(minimum.x, p_element->size.x), MAX(minimum.y, p_element->size.y));
}

// The minimum reaches the farthest right and bottom corners. A child at (10, 20) with stored size
// 50x10 and minimum 30x30 is placed at 50x30, so it needs 60x50.
Size FixedContainer::get_minimum_size_internal() {
	Size minimum;
	for (Element *e = get_element_list_first(); e; e = e->next) {
		FixedElement *f = static_cast<FixedElement *>(e);
		Point corner = f->position + placed_size(f);
		minimum = Size(MAX(minimum.x, corner.x), MAX(minimum.y, corner.y));
	}
	return minimum;
}

void FixedContainer::resize_internal(const Size &) {
	for (Element *e = get_element_list_first(); e; e = e->next) {
		FixedElement *f = static_cast<FixedElement *>(e);
		Size size = placed_size(f);
		e->rect = Rect(f->position, size);
		e->frame->resize_tree(size);
	}
}

// The static casts in this class rely on each element being made here.
Container::Element *FixedContainer::create_new_element() {
	return memnew(FixedElement);
}

void FixedContainer::add_frame(Frame *p_frame, const Point &p_position, const Size &p_size) {
	FixedElement *element = static_cast<FixedElement *>(add_frame_internal(p_frame, false));
	if (!element)
		return;
	element->position = p_position;
	element->size = p_size;
}

void FixedContainer::set_child_pos(Frame *p_frame, const Point &p_position) {
	FixedElement *element = find_fixed(p_frame);
	if (!element)
		return;
	element->position = p_position;
	// Moving a child can move the farthest corner, so the minimum is checked before the redraw.
	check_minimum_size();
	update();
}

void FixedContainer::set_child_size(Frame *p_frame, const Size &p_size) {
	FixedElement *element = find_fixed(p_frame);
	if (!element)
		return;
	element->size = p_size;
	check_minimum_size();
	update();
}

Point FixedContainer::get_child_pos(Frame *p_frame) {
	FixedElement *element = find_fixed(p_frame);
	return element ? element->position : Point();
}

Size FixedContainer::get_child_size(Frame *p_frame) {
	FixedElement *element = find_fixed(p_frame);
	return element ? element->size : Size();
}

} // namespace GUI
