// title bars of dialog windows
#include "gui/widgets/window_top.h"

#include "gui/base/painter.h"
#include "gui/base/window.h"

namespace GUI {

// Paints a caption on a stylebox and moves the window when dragged. The minimum height is the
// font's plus the box's vertical margins, and draw shares spare height evenly above and below the
// text. The minimum width of 0 leaves the caption out of the layout, so set_text only repaints.
Size WindowTop::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	int margins = painter->get_stylebox_min_size(stylebox(SB_WINDOWTOP), false).y;
	return Size(0, painter->get_font_height(font(FONT_WINDOWTOP)) + margins);
}

// The caption is centred vertically inside the margins and never clipped.
void WindowTop::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	const StyleBox &box = stylebox(SB_WINDOWTOP);
	painter->draw_stylebox(box, Point(), p_size);
	int f = font(FONT_WINDOWTOP);
	int margins = painter->get_stylebox_min_size(box, false).y;
	int y = painter->get_stylebox_margin(box, MARGIN_TOP) + painter->get_font_ascent(f);
	// Height 30, margins 4 and 4, font height 14 and ascent 11 put the baseline at 4 + 11 + 4 =
	// 19.
	y += (p_size.y - margins - painter->get_font_height(f)) / 2;
	painter->draw_text(f, Point(painter->get_stylebox_margin(box, MARGIN_LEFT), y), text, color(COLOR_WINDOWTOP_FONT), -1);
}

void WindowTop::mouse_motion(const Point &, const Point &p_relative, int p_button_mask) {
	Window *window = get_window();
	// The bit test still holds while other buttons are down as well.
	if ((p_button_mask & BUTTON_MASK_LEFT) && window)
		window->set_pos(window->get_pos() + p_relative);
}

void WindowTop::set_text(const String &p_text) {
	text = p_text;
	update();
}

WindowTop::WindowTop(const String &p_text) :
		text(p_text) {}

} // namespace GUI
