// the frame drawn around arrow and window button pictures
#include "gui/widgets/picture_button_look.h"

#include "gui/base/painter.h"

namespace GUI {

// Draws the style box that fits the button's draw mode and works out where the picture goes. Hover
// falls back to the normal look when the skin has no hover box, and a mode other than normal,
// pressed or hover gets no background.
Rect PictureButtonLook::draw_background(BaseButton *p_button, Painter *p_painter, const Size &p_size, const Rect &p_exposed) const {
	int mode = p_button->get_draw_mode();
	bool pressed_look = false;
	if (mode == BaseButton::DRAW_HOVER && p_button->stylebox(hover).mode == StyleBox::MODE_NONE)
		mode = BaseButton::DRAW_NORMAL;
	if (mode == BaseButton::DRAW_NORMAL) {
		p_painter->draw_stylebox(p_button->stylebox(normal), Point(), p_size, p_exposed);
	} else if (mode == BaseButton::DRAW_PRESSED) {
		p_painter->draw_stylebox(p_button->stylebox(pressed), Point(), p_size, p_exposed);
		pressed_look = true;
	} else if (mode == BaseButton::DRAW_HOVER) {
		p_painter->draw_stylebox(p_button->stylebox(hover), Point(), p_size, p_exposed);
	}
	// The normal box's margins serve in every mode, so only the displacement moves the picture.
	const StyleBox &n = p_button->stylebox(normal);
	int d = p_button->constant(displacement);
	int l = p_painter->get_stylebox_margin(n, MARGIN_LEFT);
	int t = p_painter->get_stylebox_margin(n, MARGIN_TOP);
	int r = p_painter->get_stylebox_margin(n, MARGIN_RIGHT);
	int b = p_painter->get_stylebox_margin(n, MARGIN_BOTTOM);
	// Leaving out d keeps room for the shift: with width 40, margins 4 and d 2 the box spans 4 to
	// 34, or 6 to 36 when pressed.
	Rect box(Point(l, t), Size(p_size.x - l - r - d, p_size.y - t - b - d));
	if (pressed_look)
		box.pos += Point(d, d);
	return box;
}

void PictureButtonLook::draw_focus(BaseButton *p_button, Painter *p_painter, const Size &p_size, const Rect &p_exposed) const {
	if (p_button->has_focus())
		p_painter->draw_stylebox(p_button->stylebox(focus), Point(), p_size, p_exposed);
}

} // namespace GUI
