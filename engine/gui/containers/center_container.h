#ifndef CENTER_CONTAINER_H
#define CENTER_CONTAINER_H

#include "gui/base/container.h"

namespace GUI {

// Holds one child at its minimum size in the middle, or stretched along an
// axis whose expand flag is set.
class CenterContainer : public Container {
	bool expand_h = false;
	bool expand_v = false;

	Frame *child();

public:
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;

	// A second child is refused with a report.
	void set_frame(Frame *p_frame);
	void set_expand_h(bool p_expand);
	void set_expand_v(bool p_expand);
	bool has_expand_h() const { return expand_h; }
	bool has_expand_v() const { return expand_v; }

	CenterContainer();
};

} // namespace GUI

#endif
