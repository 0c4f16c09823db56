#ifndef STACK_CONTAINER_H
#define STACK_CONTAINER_H

#include "gui/base/container.h"

namespace GUI {

// Children on top of each other, all of the container's size, one shown at
// a time. Indexes count in insertion order from the oldest child, 0.
class StackContainer : public Container {
	// Shows p_frame and hides the other children; its index, -1 for none.
	int raise_child(Frame *p_frame);

public:
	Signal<Method1<int> > child_raised_signal;

	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;

	// With p_raise the new frame becomes index 0 and the only one shown;
	// without, it is hidden and takes the next index.
	void add_frame(Frame *p_frame, bool p_raise = false);
	void raise(int p_index);
	void raise_frame(Frame *p_frame);

	StackContainer();
};

} // namespace GUI

#endif
