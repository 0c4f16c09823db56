// sliders
#include "gui/widgets/slider.h"

#include "gui/base/painter.h"
#include "os/keyboard.h"

namespace GUI {

namespace {

// Maps a pointer on one axis to a range's unit value, and the unit value to the place of the
// grabber. area is the travel left to the grabber, and drawing, pressing and dragging all measure
// by it. A left press stores the pointer and the unit value in axis, and mouse_motion adds the
// pointer's travel to them until the left release. The wheel and the keys change the range
// directly, without this geometry.
const Color WHITE(255, 255, 255, 255);

} // namespace

int Slider::background_key() const {
	return axis.horizontal() ? SB_SLIDER_NORMAL_H : SB_SLIDER_NORMAL_V;
}

// A skin size above 0 is the side of a square grabber; otherwise the bitmap's extent along the
// axis counts, which needs a painter.
int Slider::grabber_side() {
	int side = constant(C_SLIDER_GRABBER_SIZE);
	if (side > 0)
		return side;
	return axis.along(get_painter()->get_bitmap_size(bitmap(axis.horizontal() ? BITMAP_SLIDER_GRABBER_H : BITMAP_SLIDER_GRABBER_V)));
}

// A length of 200 with margins of 10 and a grabber of 20 leaves 170. The result can be 0 or less,
// so whoever divides by it tests it first.
int Slider::area() {
	return axis.length() - axis.axis_margins(get_painter(), stylebox(background_key())) - grabber_side();
}

int Slider::grabber_offset(int p_area) {
	int offset = clamp_to_int(get_range()->get_unit_value() * p_area);
	// Since y grows downward, a vertical offset is flipped: unit value 0.25 over an area of 100 is
	// 25 from the left, or 75 from the top.
	return axis.horizontal() ? offset : p_area - offset;
}

// Only called with an area above 0.
double Slider::unit_position(const Point &p_pos, int p_area) const {
	// Vertical positions are measured up from the bottom, so that a larger result means a larger
	// value in both orientations.
	int along = axis.horizontal() ? p_pos.x : axis.size.y - p_pos.y;
	return double(along) / p_area;
}

void Slider::resize(const Size &p_size) {
	RangeOwner::resize(p_size);
	axis.size = p_size;
}

Size Slider::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size minimum = painter->get_stylebox_min_size(stylebox(background_key()), false);
	int side = constant(C_SLIDER_GRABBER_SIZE);
	if (side > 0)
		return minimum + Size(side, side);
	return minimum + painter->get_bitmap_size(bitmap(axis.horizontal() ? BITMAP_SLIDER_GRABBER_H : BITMAP_SLIDER_GRABBER_V));
}

void Slider::draw(const Point &, const Size &, const Rect &) {
	Painter *painter = get_painter();
	if (!painter || !get_range())
		return;
	const StyleBox &background = stylebox(background_key());
	Rect whole(Point(), axis.size);
	painter->draw_stylebox(background, Point(), axis.size, whole);
	if (has_focus())
		painter->draw_stylebox(stylebox(SB_SLIDER_FOCUS), Point(), axis.size, whole);
	Point at = axis.point(axis.begin_margin(painter, background) + grabber_offset(area()), axis.cross_begin_margin(painter, background));
	int side = constant(C_SLIDER_GRABBER_SIZE);
	// This must be the same test as in grabber_side, or the drawn grabber would not fit the travel
	// that area leaves it.
	if (side > 0) {
		Rect grabber(at, Size(side, side));
		painter->draw_stylebox(stylebox(axis.horizontal() ? SB_SLIDER_GRABBER_H : SB_SLIDER_GRABBER_V), at, grabber.size, grabber);
	} else {
		painter->draw_bitmap(bitmap(axis.horizontal() ? BITMAP_SLIDER_GRABBER_H : BITMAP_SLIDER_GRABBER_V), at, WHITE);
	}
}

void Slider::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int) {
	RangeBase *range = get_range();
	if (!range || !get_painter())
		return;
	if (p_button == BUTTON_LEFT && !p_pressed)
		axis.dragging = false;
	if (!p_pressed)
		return;
	if (p_button == BUTTON_WHEEL_UP) {
		range->step_increment();
	} else if (p_button == BUTTON_WHEEL_DOWN) {
		range->step_decrement();
	} else if (p_button == BUTTON_LEFT) {
		int a = area();
		if (a <= 0)
			return; // no room for the grabber to move
		axis.dragging = true;
		axis.drag_from = unit_position(p_pos, a);
		axis.drag_unit_value = range->get_unit_value();
	}
}

void Slider::mouse_motion(const Point &p_pos, const Point &, int) {
	RangeBase *range = get_range();
	if (!axis.dragging || !range || !get_painter())
		return;
	int a = area();
	if (a <= 0)
		return; // shrunk during the drag
	// Pressed at 0.5 with unit value 0.8, a pointer at 0.9 gives 1.2, held to 1. The stored start
	// does not move, so the pointer has to come back over the excess before the value falls again.
	double u = CLAMP(unit_position(p_pos, a) - axis.drag_from + axis.drag_unit_value, 0.0, 1.0);
	if (u != range->get_unit_value())
		range->set_unit_value(u);
}

bool Slider::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) {
	RangeBase *range = get_range();
	if (!p_pressed || !range)
		return false;
	bool vertical_key = p_scan_code == KEY_UP || p_scan_code == KEY_DOWN;
	bool horizontal_key = p_scan_code == KEY_LEFT || p_scan_code == KEY_RIGHT;
	// Only the arrow keys along the slider's own axis step; the other two fall through and are
	// reported as not used.
	if ((vertical_key && !axis.horizontal()) || (horizontal_key && axis.horizontal())) {
		bool up = p_scan_code == KEY_UP || p_scan_code == KEY_RIGHT;
		range->set(range->get() + (up ? range->get_step() : -range->get_step()));
	} else if (p_scan_code == KEY_HOME) {
		range->set(range->get_min());
	} else if (p_scan_code == KEY_END) {
		range->set(range->get_max());
	} else {
		return false;
	}
	return true;
}

Slider::Slider(int p_orientation) :
		axis(p_orientation) {
	set_focus_mode(FOCUS_ALL);
	if (axis.horizontal())
		set_fill_vertical(false);
	else
		set_fill_horizontal(false);
}

} // namespace GUI
