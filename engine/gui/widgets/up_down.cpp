// two-arrow steppers
#include "gui/widgets/up_down.h"

#include "gui/base/painter.h"

namespace GUI {

// Draws two stacked triangles, or one bitmap, and turns button presses into changes of the range
// from get_range(). resize keeps the size after the base has handled it, because mouse_button is
// not told it. draw uses that copy too, so the arrows and the press areas split at the same
// height.
void UpDown::resize(const Size &p_size) {
	RangeOwner::resize(p_size);
	size = p_size;
}

Size UpDown::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	int arrow = constant(C_UPDOWN_ARROW_SIZE);
	int margin = constant(C_UPDOWN_MARGIN);
	Size minimum = arrow > 0 ? Size(arrow, 2 * arrow) : painter->get_bitmap_size(bitmap(BITMAP_UPDOWN));
	return minimum + Size(2 * margin, 2 * margin);
}

// Rows of one pixel, each inset from both sides toward the tip.
void UpDown::draw_triangle(Painter *p_painter, int p_top, int p_width, int p_rows, bool p_up, const Color &p_color) {
	int margin = constant(C_UPDOWN_MARGIN);
	for (int i = 0; i < p_rows; i++) {
		int from_tip = p_up ? i : p_rows - 1 - i;
		// With 4 rows and a width of 8 the insets from the tip are 3, 2, 1, 0 and the lengths 1,
		// 3, 5, 7. An even width makes every length odd, so the rows share a middle pixel.
		int inset = ((p_rows - 1 - from_tip) * (p_width / 2)) / p_rows;
		p_painter->draw_fill_rect(Point(margin + inset, p_top + i), Size(p_width - 2 * inset - 1, 1), p_color);
	}
}

void UpDown::draw(const Point &, const Size &, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	int margin = constant(C_UPDOWN_MARGIN);
	int w = size.x - 2 * margin, h = size.y - 2 * margin;
	if (constant(C_UPDOWN_ARROW_SIZE) <= 0) {
		int id = bitmap(BITMAP_UPDOWN);
		Size bitmap_size = painter->get_bitmap_size(id);
		painter->draw_bitmap(id, Point(margin + (w - bitmap_size.x) / 2, margin + (h - bitmap_size.y) / 2), Color(255, 255, 255, 255));
		return;
	}
	// With height 21 and margin 2, h is 17 and half is 8, so the lower half starts at 10, the same
	// 21 / 2 that mouse_button tests.
	int half = h / 2;
	int rows = half, centring = 0;
	// Keeps arrows in a tall widget from stretching: w 10 and half 20 give 5 rows shifted down by
	// 7, then 4 rows after rounding to even.
	if ((w + 1) / 2 < half) {
		rows = (w + 1) / 2;
		centring = (half - rows) / 2;
	}
	rows &= ~1;
	int width = w & ~1;
	if (rows == 0 || w <= 0 || half <= 0)
		return;
	Color c = color(COLOR_UPDOWN);
	draw_triangle(painter, margin + centring, width, rows, true, c);
	draw_triangle(painter, margin + half + centring, width, rows, false, c);
}

void UpDown::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int) {
	RangeBase *range = get_range();
	if (!p_pressed || !range)
		return;
	bool upper = p_pos.y < size.y / 2;
	double direction = upper ? 1 : -1;
	switch (p_button) {
		case BUTTON_LEFT:
			range->set(range->get() + direction * range->get_step());
			break;
		case BUTTON_MIDDLE:
			range->set(range->get() + direction * range->get_page());
			break;
		case BUTTON_RIGHT:
			range->set(upper ? range->get_max() : range->get_min());
			break;
		case BUTTON_WHEEL_UP:
			// The wheel ignores direction, so it raises the value over the lower half too.
			range->set(range->get() + range->get_step());
			break;
		case BUTTON_WHEEL_DOWN:
			range->set(range->get() - range->get_step());
			break;
	}
}

String UpDown::get_type() {
	return "UpDown";
}

} // namespace GUI
