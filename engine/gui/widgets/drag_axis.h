#ifndef DRAG_AXIS_H
#define DRAG_AXIS_H

#include "gui/base/gui_types.h"

namespace GUI {

class Painter;
struct StyleBox;

// The orientation, last size and drag state that scroll bars and sliders
// share, with the arithmetic along and across their axis (x for
// HORIZONTAL, y for VERTICAL). drag_from and drag_unit_value hold the unit
// position of the pointer and the range's unit value when the left button
// took the grabber; they mean something only while dragging is set.
struct DragAxis {
	int orientation;
	Size size;
	bool dragging = false;
	double drag_from = 0;
	double drag_unit_value = 0;

	bool horizontal() const { return orientation == HORIZONTAL; }
	int along(const Point &p_point) const { return horizontal() ? p_point.x : p_point.y; }
	int across(const Point &p_point) const { return horizontal() ? p_point.y : p_point.x; }
	// The point with these coordinates along and across the axis.
	Point point(int p_along, int p_across) const { return horizontal() ? Point(p_along, p_across) : Point(p_across, p_along); }
	int length() const { return along(size); }
	// Of the background box: the margin where the axis starts, the two
	// margins along the axis, and the margin where the cross axis starts.
	int begin_margin(Painter *p_painter, const StyleBox &p_box) const;
	int axis_margins(Painter *p_painter, const StyleBox &p_box) const;
	int cross_begin_margin(Painter *p_painter, const StyleBox &p_box) const;

	explicit DragAxis(int p_orientation) :
			orientation(p_orientation) {}
};

} // namespace GUI

#endif
