// buttons drawn as bitmaps
#include "gui/widgets/bitmap_button.h"

#include "gui/base/painter.h"

namespace GUI {

namespace {

const Color WHITE(255, 255, 255, 255);

} // namespace

int BitmapButton::pick(int p_own, int p_key) {
	// Valid ids start at 0, so a negative one means that no bitmap was given for this state.
	if (p_own >= 0)
		return p_own;
	// The button's own normal bitmap outranks the skin's picture for the state, so a button given
	// just that one looks the same in each state instead of switching to the skin.
	if (normal >= 0)
		return normal;
	int skin_bitmap = bitmap(p_key);
	// May still be negative when the skin has neither; draw then leaves the picture out.
	return skin_bitmap >= 0 ? skin_bitmap : bitmap(BITMAP_BUTTON_NORMAL);
}

Size BitmapButton::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	// Measures the normal picture whatever the state, so hovering or pressing does not change the
	// minimum size.
	int shown = normal >= 0 ? normal : bitmap(BITMAP_BUTTON_NORMAL);
	return shown >= 0 ? painter->get_bitmap_size(shown) : Size();
}

void BitmapButton::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	int shown = -1;
	switch (get_draw_mode()) {
		case DRAW_NORMAL:
			shown = pick(-1, BITMAP_BUTTON_NORMAL);
			break;
		case DRAW_HOVER:
			// hover is a bitmap id here, not BaseButton's flag of that name.
			shown = pick(hover, BITMAP_BUTTON_HOVER);
			break;
		case DRAW_PRESSED:
			shown = pick(pressed_bitmap, BITMAP_BUTTON_PRESSED);
			break;
		case DRAW_DISABLED:
			shown = pick(disabled, BITMAP_BUTTON_DISABLED);
			break;
	}
	if (shown >= 0)
		painter->draw_bitmap(shown, Point(), WHITE);
	if (get_draw_mode() == DRAW_PRESSED && highlight >= 0)
		painter->draw_bitmap(highlight, Point(), WHITE);
	if (icon >= 0)
		painter->draw_bitmap(icon, (p_size - painter->get_bitmap_size(icon)) / 2, WHITE);
}

BitmapButton::BitmapButton(int p_normal, int p_pressed, int p_hover, int p_icon, int p_disabled) :
		normal(p_normal),
		pressed_bitmap(p_pressed),
		hover(p_hover),
		icon(p_icon),
		disabled(p_disabled) {
	set_fill_vertical(false);
}

} // namespace GUI
