#ifndef WIDGET_H
#define WIDGET_H

#include "gui/base/frame.h"

namespace GUI {

// A leaf of the GUI tree: no children; its minimum size is what the
// subclass computes, raised to what set_minimum_size gave. A subclass whose
// computed minimum changes for any reason but the size it was given, the
// skin or the fonts calls check_minimum_size: the boxes holding it keep its
// minimum from one layout to the next until told.
class Widget : public Frame {
	Size minimum_size; // in the object: read for every leaf of every layout pass

public:
	void set_minimum_size(const Size &p_size) override;
	Size get_minimum_size() override;
	void resize(const Size &p_size) override;
	void draw_tree(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_doubleclick(const Point &p_pos, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	Frame *find_closest_focusable_to(const Point &p_pos, int p_direction, int &p_best) override;
	virtual Size get_minimum_size_internal();
};

} // namespace GUI

#endif
