#ifndef SLIDER_H
#define SLIDER_H

#include "gui/base/range_owner.h"
#include "gui/widgets/drag_axis.h"

namespace GUI {

// A fixed-size grabber showing its range's value: a drag anywhere on the
// slider moves the value in unit-value space (the grabber does not jump to
// the pointer), the wheel and the arrow keys step, Home and End go to the
// bounds. A vertical slider has its minimum at the bottom. A slider too
// short for its grabber has no area to drag over: it starts no drag and
// keeps its value.
class Slider : public RangeOwner {
	DragAxis axis;

	int background_key() const;
	int grabber_side();
	int area();
	int grabber_offset(int p_area);
	double unit_position(const Point &p_pos, int p_area) const;

public:
	void resize(const Size &p_size) override;
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;

	explicit Slider(int p_orientation = HORIZONTAL);
};

class HSlider : public Slider {
public:
	HSlider() :
			Slider(HORIZONTAL) {}
};

class VSlider : public Slider {
public:
	VSlider() :
			Slider(VERTICAL) {}
};

} // namespace GUI

#endif
