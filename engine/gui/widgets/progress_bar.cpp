// progress bars
#include "gui/widgets/progress_bar.h"

#include "gui/base/painter.h"

namespace GUI {

// Draws a range as a frame box, a filled part that grows with the unit value, and the value text
// centered over both. The minimum height holds the frame, one line of text and a margin on both
// sides of it, while the minimum width counts the frame alone.
Size ProgressBar::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size frame = painter->get_stylebox_min_size(stylebox(SB_PROGRESSBAR_FRAME), false);
	return Size(frame.x, frame.y + painter->get_font_height(font(FONT_PROGRESSBAR)) + 2 * constant(C_PROGRESSBAR_MARGIN));
}

void ProgressBar::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter || !get_range())
		return;
	const StyleBox &frame = stylebox(SB_PROGRESSBAR_FRAME);
	painter->draw_stylebox(frame, Point(), p_size, Rect(Point(), p_size));
	Rect inner(painter->get_stylebox_offset(frame), p_size - painter->get_stylebox_min_size(frame, false));
	double unit = get_range()->get_unit_value();
	if (unit > 0) {
		// A unit value of 0.25 over an inner width of 200 fills 50.
		Rect progress(inner.pos, Size(clamp_to_int(unit * inner.size.x), inner.size.y));
		painter->draw_stylebox(stylebox(SB_PROGRESSBAR_PROGRESS), progress.pos, progress.size, progress);
	}
	int f = font(FONT_PROGRESSBAR);
	String text = get_range()->get_as_text() + suffix;
	// Text is placed by its baseline: with inner height 30, font height 20 and ascent 15 it lies 5
	// + 15 = 20 down.
	Point at(inner.pos.x + (inner.size.x - painter->get_font_string_width(f, text)) / 2,
			inner.pos.y + (inner.size.y - painter->get_font_height(f)) / 2 + painter->get_font_ascent(f));
	painter->draw_text(f, at, text, color(COLOR_PROGRESSBAR_FONT), -1);
}

} // namespace GUI
