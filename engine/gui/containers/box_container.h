#ifndef BOX_CONTAINER_H
#define BOX_CONTAINER_H

#include "gui/base/container.h"

namespace GUI {

// A row (HBoxContainer) or column (VBoxContainer) of children in insertion
// order, separated by a gap; children with a stretch ratio share the space
// left over their minimum sizes, and the earliest child takes the pixels the
// integer division leaves.
class BoxContainer : public Container {
public:
	class BoxElement : public Element {
	public:
		bool stretching = false; // takes part in sharing the space this pass
		int min_main = 0;
		int min_cross = 0;
		int stretch = 0; // 0: keeps its minimum size
	};

private:
	bool vertical;
	int separation = -1; // negative: the skin's default separation

	int get_separation();
	int main_of(const Size &p_size) const { return vertical ? p_size.y : p_size.x; }
	int cross_of(const Size &p_size) const { return vertical ? p_size.x : p_size.y; }
	static BoxElement *box(Element *p_element) { return static_cast<BoxElement *>(p_element); }
	void drop_out_small_shares(int &r_space, int &r_total);
	void place(int p_main_size, int p_cross_size, int p_space, int p_total, int p_separation);

public:
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;
	Element *create_new_element() override;

	void add_frame(Frame *p_frame, int p_stretch = 0);
	void set_separation(int p_separation) { separation = p_separation; }

	explicit BoxContainer(bool p_vertical);
};

class HBoxContainer : public BoxContainer {
public:
	HBoxContainer() :
			BoxContainer(false) {}
};

class VBoxContainer : public BoxContainer {
public:
	VBoxContainer() :
			BoxContainer(true) {}
};

} // namespace GUI

#endif
