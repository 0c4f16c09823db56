#ifndef BOX_CONTAINER_H
#define BOX_CONTAINER_H

#include <cstdint>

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
		bool stretching = false; // visible and taking part in sharing the space this pass
		// What the last placement saw of the child.
		bool shown = false;
		bool fills_vertical = false;
		bool fills_horizontal = false;
		int min_main = 0;
		int min_cross = 0;
		int stretch = 0; // 0: keeps its minimum size

		// As set_rect, with the fill rules and the minimum size read of the
		// child instead of asking the child again.
		void set_rect_as_read(Rect p_rect, bool p_vertical);
	};

private:
	// What the last placement was made from: a window lays its tree out
	// twice per pass and again at every relayout, and the rectangles are
	// only handed down again while nothing they depend on changed. Only
	// the box writes its elements' rectangles, so they stay as placed.
	struct Placement {
		bool valid = false; // false: the rectangles are not a placement's
		Size size;
		int separation = 0;
		int visible = 0;
		// The last resize walk ended with the layout stamp it started with,
		// and every visible child then was one that a second resize to the
		// size it has leaves as it is. While the stamp holds (any change
		// below the box moves it), resizing the box again to the same size
		// changes nothing anywhere below it, and no child is visited.
		bool settled = false;
	};

	// The sums read_children gave and the stamp they were read at: while
	// the stamp holds, the elements still describe the children and
	// nothing needs to be read from the child frames.
	struct ChildSums {
		LayoutStamp stamp;
		int visible = 0;
		int total = 0; // of the stretch ratios of the visible children
		int min_all = 0;
		int min_stretching = 0;
		// The stretching child with the largest minimum per stretch unit
		// (the first read of equals); 0 / 1 when none needs any.
		int neediest_min = 0;
		int neediest_stretch = 1;
		// A placement cleared stretching marks of the elements since they
		// were read: they must be set again before the next placement.
		bool marks_dropped = false;

		void note_need(int p_min, int p_stretch) {
			if (int64_t(p_min) * neediest_stretch > int64_t(neediest_min) * p_stretch) {
				neediest_min = p_min;
				neediest_stretch = p_stretch;
			}
		}
	};

	bool vertical;
	int separation = -1; // negative: the skin's default separation
	Placement placement;
	ChildSums sums;

	int get_separation();
	int main_of(const Size &p_size) const { return vertical ? p_size.y : p_size.x; }
	int cross_of(const Size &p_size) const { return vertical ? p_size.x : p_size.y; }
	static BoxElement *box(Element *p_element) { return static_cast<BoxElement *>(p_element); }
	void drop_out_small_shares(int &r_space, int &r_total);
	// Reads each child's visibility, fill rules and minimum size into its
	// element; true when all are as the last placement saw them.
	bool read_children(ChildSums &r_sums);
	// As read_children, from what the elements kept; restores the stretching
	// marks the last placement cleared.
	void reuse_children_read();
	// Both true when every visible child repeats a resize as nothing.
	bool resize_children_as_placed();
	bool place(int p_main_size, int p_cross_size, int p_space, int p_total, int p_separation);
	// Whether the rectangles are a placement for this size and separation,
	// with the children as they are now.
	bool placed_as_now(const Size &p_size, int p_separation) const;
	// Whether a resize_tree of p_frame to the size it already has changes
	// nothing: a plain leaf, or a box left settled with its stamp unchanged.
	static bool repeats_resize_as_nothing(Frame *p_frame);

public:
	Size get_minimum_size_internal() override;
	void resize_internal(const Size &p_size) override;
	Element *create_new_element() override;

	void add_frame(Frame *p_frame, int p_stretch = 0);
	void set_separation(int p_separation);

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
