// one child shown at a time
#include "gui/containers/stack_container.h"

namespace GUI {

// Keeps several children in the same area and switches between them by showing one and hiding the
// rest. The minimum size and the layout consider visible children only, so the container follows
// the child being shown. Both ways of raising end in raise_child, and listeners then learn the
// index through child_raised_signal.
Size StackContainer::get_minimum_size_internal() {
	Size minimum;
	for (Element *e = get_element_list_first(); e; e = e->next) {
		if (!e->frame->is_visible())
			continue;
		Size m = e->frame->get_minimum_size();
		minimum = Size(MAX(minimum.x, m.x), MAX(minimum.y, m.y));
	}
	return minimum;
}

void StackContainer::resize_internal(const Size &p_size) {
	for (Element *e = get_element_list_first(); e; e = e->next) {
		if (!e->frame->is_visible())
			continue;
		e->rect = Rect(Point(), p_size);
		e->frame->resize_tree(p_size);
	}
}

int StackContainer::raise_child(Frame *p_frame) {
	int found = -1;
	int index = 0;
	for (Element *e = get_element_list_last(); e; e = e->prev, index++) {
		if (e->frame == p_frame) {
			found = index;
			e->frame->show();
		} else {
			e->frame->hide();
		}
	}
	return found;
}

// An index that matches no child hides them all and sends no signal.
void StackContainer::raise(int p_index) {
	Frame *chosen = nullptr;
	int index = 0;
	for (Element *e = get_element_list_last(); e; e = e->prev, index++) {
		if (index == p_index)
			chosen = e->frame;
	}
	raise_child(chosen);
	if (chosen)
		child_raised_signal.call(p_index);
}

// For a frame that is not a child, all children are hidden and the signal carries -1.
void StackContainer::raise_frame(Frame *p_frame) {
	child_raised_signal.call(raise_child(p_frame));
}

void StackContainer::add_frame(Frame *p_frame, bool p_raise) {
	if (get_element_list_first()) {
		// No child has index -1, so this hides the present children without a signal before the
		// new one joins.
		if (p_raise)
			raise(-1);
		else
			p_frame->hide();
	}
	add_frame_internal(p_frame, p_raise);
}

StackContainer::StackContainer() {
	keep_minimum_between_passes(); // the minimum follows from the children and the background alone
}

} // namespace GUI
