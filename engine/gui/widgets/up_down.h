#ifndef UP_DOWN_H
#define UP_DOWN_H

#include "gui/base/range_owner.h"

namespace GUI {

// A two-arrow stepper: presses on the upper half raise the range's value,
// on the lower half lower it (by a step, a page or to the bound, by
// button); the wheel steps. It takes no focus and no keys.
class UpDown : public RangeOwner {
	Size size; // the size last given to resize

	void draw_triangle(Painter *p_painter, int p_top, int p_width, int p_rows, bool p_up, const Color &p_color);

public:
	void resize(const Size &p_size) override;
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	String get_type() override;

	UpDown() {}
};

} // namespace GUI

#endif
