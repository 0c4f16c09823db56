// a container that centres its one child
#include "gui/containers/center_container.h"

namespace GUI {

Frame *CenterContainer::child() {
	Element *element = get_element_list_first();
	return element ? element->frame : nullptr;
}

Size CenterContainer::get_minimum_size_internal() {
	Frame *frame = child();
	return frame ? frame->get_minimum_size() : Size();
}

void CenterContainer::resize_internal(const Size &p_size) {
	Element *element = get_element_list_first();
	if (!element)
		return;
	Size minimum = element->frame->get_minimum_size();
	Rect rect(Point((p_size.x - minimum.x) / 2, (p_size.y - minimum.y) / 2), minimum);
	if (expand_h) {
		rect.pos.x = 0;
		rect.size.x = p_size.x;
	}
	if (expand_v) {
		rect.pos.y = 0;
		rect.size.y = p_size.y;
	}
	element->set_rect(rect);
	element->frame->resize_tree(rect.size);
}

void CenterContainer::set_frame(Frame *p_frame) {
	if (child()) {
		GUI_PRINT_ERROR("Only ONE child allowed into CenterContainers...");
		return;
	}
	add_frame_internal(p_frame, false);
	check_minimum_size();
}

void CenterContainer::set_expand_h(bool p_expand) {
	expand_h = p_expand;
	adjust_minimum_size();
}

void CenterContainer::set_expand_v(bool p_expand) {
	expand_v = p_expand;
	adjust_minimum_size();
}

CenterContainer::CenterContainer() {
	keep_minimum_between_passes(); // the minimum follows from the children and the background alone
}

} // namespace GUI
