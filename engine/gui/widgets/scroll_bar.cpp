// scroll bars
#include "gui/widgets/scroll_bar.h"

#include "gui/base/painter.h"
#include "os/keyboard.h"

namespace GUI {

// Turns a range into a draggable grabber along one axis. area gives the length inside the
// background's margins, and grabber_length and grabber_offset scale the page and the unit value to
// it, for drawing and for hit tests alike. A left press pages or stores the pointer and value in
// axis, mouse_motion works out a new value from them, and the left release ends the drag. The
// geometry helpers use the range and the painter unchecked, so their callers test both first.
bool ScrollBar::can_focus_by_default = true;

namespace {

const Color WHITE(255, 255, 255, 255);

} // namespace

int ScrollBar::background_key() const {
	return axis.horizontal() ? SB_SCROLLBAR_NORMAL_H : SB_SCROLLBAR_NORMAL_V;
}

int ScrollBar::grabber_key() const {
	return axis.horizontal() ? SB_SCROLLBAR_GRABBER_H : SB_SCROLLBAR_GRABBER_V;
}

int ScrollBar::area() {
	return axis.length() - axis.axis_margins(get_painter(), stylebox(background_key()));
}

// Scales the page's share of the span to the area: page 50 in a range of 0 to 200 over an area of
// 120 gives 30. The minimum is applied last, so on a very short bar the result can exceed p_area.
int ScrollBar::grabber_length(int p_area) {
	RangeBase *range = get_range();
	double span = range->get_max() - range->get_min();
	// Equal bounds would make the division below divide by zero.
	if (span == 0)
		return 1;
	int length = MIN(clamp_to_int(range->get_page() / span * p_area), p_area);
	int minimum = constant(C_SCROLLBAR_GRABBER_SIZE);
	if (minimum <= 0)
		minimum = axis.along(get_painter()->get_stylebox_min_size(stylebox(grabber_key()), false));
	return MAX(length, minimum);
}

int ScrollBar::grabber_offset(int p_area) {
	return clamp_to_int(get_range()->get_unit_value() * p_area);
}

// The position still includes the background's margin. That does no harm as mouse_motion uses only
// the difference of two such positions, where the margin cancels out.
double ScrollBar::unit_position(const Point &p_pos, int p_area) const {
	return p_area == 0 ? 0 : double(axis.along(p_pos)) / p_area;
}

void ScrollBar::page_or_grab(const Point &p_pos) {
	RangeBase *range = get_range();
	int a = area();
	int offset = grabber_offset(a);
	int c = axis.along(p_pos);
	// With the grabber at offset 40 and 30 long, a click at 39 pages back, one at 70 grabs and one
	// at 71 pages forward.
	if (c < offset) {
		range->set(range->get() - range->get_page());
	} else if (c > offset + grabber_length(a)) {
		range->set(range->get() + range->get_page());
	} else {
		axis.dragging = true;
		axis.drag_from = unit_position(p_pos, a);
		axis.drag_unit_value = range->get_unit_value();
	}
}

void ScrollBar::resize(const Size &p_size) {
	RangeOwner::resize(p_size);
	axis.size = p_size;
}

Size ScrollBar::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	const StyleBox &background = stylebox(background_key());
	Size minimum = painter->get_stylebox_min_size(background, false);
	int grabber_size = constant(C_SCROLLBAR_GRABBER_SIZE);
	const StyleBox &grabber = stylebox(grabber_key());
	int cross = grabber_size > 0 ? grabber_size + axis.across(painter->get_stylebox_min_size(grabber, false)) : axis.across(painter->get_stylebox_min_size(grabber, true));
	// Room for the grabber is added across the axis only.
	return minimum + axis.point(0, cross);
}

void ScrollBar::draw(const Point &, const Size &, const Rect &) {
	Painter *painter = get_painter();
	if (!painter || !get_range())
		return;
	const StyleBox &background = stylebox(background_key());
	Rect whole(Point(), axis.size);
	painter->draw_stylebox(background, Point(), axis.size, whole);
	if (has_focus())
		painter->draw_stylebox(stylebox(SB_SCROLLBAR_FOCUS), Point(), axis.size, whole);
	int a = area();
	int cross = axis.across(axis.size) - axis.across(painter->get_stylebox_min_size(background, false));
	// One more than grabber_length is drawn, just as page_or_grab counts the position at offset
	// plus length as part of the grabber.
	Rect grabber(axis.point(axis.begin_margin(painter, background) + grabber_offset(a), axis.cross_begin_margin(painter, background)), axis.point(grabber_length(a) + 1, cross));
	painter->draw_stylebox(stylebox(grabber_key()), grabber.pos, grabber.size, grabber);
	int grip = bitmap(axis.horizontal() ? BITMAP_SCROLLBAR_GRIP_H : BITMAP_SCROLLBAR_GRIP_V);
	if (grip != INVALID_BITMAP_ID)
		painter->draw_bitmap(grip, grabber.pos + (grabber.size - painter->get_bitmap_size(grip)) / 2, WHITE);
}

void ScrollBar::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int) {
	RangeBase *range = get_range();
	if (!range || !get_painter())
		return;
	if (p_button == BUTTON_LEFT && !p_pressed) {
		axis.dragging = false;
		return;
	}
	if (!p_pressed)
		return;
	if (p_button == BUTTON_WHEEL_UP || p_button == BUTTON_WHEEL_DOWN) {
		// Up scrolls back on a vertical bar and forward on a horizontal one.
		bool forward = (p_button == BUTTON_WHEEL_DOWN) != axis.horizontal();
		// A page of 40 moves by 10 for each wheel step.
		double quarter = range->get_page() / 4;
		range->set(range->get() + (forward ? quarter : -quarter));
	} else if (p_button == BUTTON_LEFT) {
		page_or_grab(p_pos);
	}
}

void ScrollBar::mouse_motion(const Point &p_pos, const Point &, int) {
	RangeBase *range = get_range();
	if (!axis.dragging || !range || !get_painter())
		return;
	// Travel since the press is added to the value at the press: pressed at 0.25 with unit value
	// 0.5, a pointer now at 0.5 gives 0.75.
	double u = unit_position(p_pos, area()) - axis.drag_from + axis.drag_unit_value;
	double low = range->get_min();
	// The value stops one page before the maximum so that the last page stays full: 0 to 200 with
	// page 50 ends at 150.
	double value = CLAMP(low + (range->get_max() - low) * u, low, range->get_max() - range->get_page());
	if (value != range->get())
		range->set(value);
}

bool ScrollBar::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) {
	RangeBase *range = get_range();
	if (!p_pressed || !range)
		return false;
	bool along_axis = axis.horizontal() ? (p_scan_code == KEY_LEFT || p_scan_code == KEY_RIGHT) : (p_scan_code == KEY_UP || p_scan_code == KEY_DOWN);
	if (along_axis) {
		bool back = p_scan_code == KEY_LEFT || p_scan_code == KEY_UP;
		range->set(range->get() + (back ? -range->get_step() : range->get_step()));
	} else if (p_scan_code == KEY_HOME) {
		range->set(range->get_min());
	} else if (p_scan_code == KEY_END) {
		range->set(range->get_max());
	} else {
		// An arrow key across the axis also ends here and is reported as not used.
		return false;
	}
	return true;
}

String ScrollBar::get_type() {
	return "ScrollBar";
}

ScrollBar::ScrollBar(int p_orientation) :
		axis(p_orientation) {
	if (can_focus_by_default)
		set_focus_mode(FOCUS_ALL);
	if (axis.horizontal())
		set_fill_vertical(false);
	else
		set_fill_horizontal(false);
}

} // namespace GUI
