#ifndef FIXED_CONTAINER_H
#define FIXED_CONTAINER_H

#include "gui/base/container.h"

namespace GUI {

// Each child at its stored position, at least its stored size; the
// container's own size does not limit the children.
class FixedContainer : public Container {
public:
	class FixedElement : public Element {
	public:
		Point position;
		Size size;
	};

private:
	FixedElement *find_fixed(Frame *p_frame);
	static Size placed_size(FixedElement *p_element);

public:
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;
	Element *create_new_element() override;

	void add_frame(Frame *p_frame, const Point &p_position = Point(), const Size &p_size = Size());
	void set_child_pos(Frame *p_frame, const Point &p_position);
	void set_child_size(Frame *p_frame, const Size &p_size);
	Point get_child_pos(Frame *p_frame);
	Size get_child_size(Frame *p_frame);
};

} // namespace GUI

#endif
