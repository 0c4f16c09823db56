// axis arithmetic shared by scroll bars and sliders
#include "gui/widgets/drag_axis.h"

#include "gui/base/painter.h"

namespace GUI {

// Translates begin, end and cross margins into the box sides of the current orientation, so
// callers need no case for each direction.
int DragAxis::begin_margin(Painter *p_painter, const StyleBox &p_box) const {
	return p_painter->get_stylebox_margin(p_box, horizontal() ? MARGIN_LEFT : MARGIN_TOP);
}

// With left 3 and right 5 a horizontal axis gets 8, the length the box takes from the track.
int DragAxis::axis_margins(Painter *p_painter, const StyleBox &p_box) const {
	if (horizontal())
		return p_painter->get_stylebox_margin(p_box, MARGIN_LEFT) + p_painter->get_stylebox_margin(p_box, MARGIN_RIGHT);
	return p_painter->get_stylebox_margin(p_box, MARGIN_TOP) + p_painter->get_stylebox_margin(p_box, MARGIN_BOTTOM);
}

int DragAxis::cross_begin_margin(Painter *p_painter, const StyleBox &p_box) const {
	return p_painter->get_stylebox_margin(p_box, horizontal() ? MARGIN_TOP : MARGIN_LEFT);
}

} // namespace GUI
