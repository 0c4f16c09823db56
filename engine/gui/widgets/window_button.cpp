// close, maximize and minimize buttons of title bars
#include "gui/widgets/window_button.h"

#include "gui/base/painter.h"
#include "gui/base/window.h"
#include "gui/widgets/picture_button_look.h"

namespace GUI {

namespace {

// Draws a title bar button whose face is a themed bitmap or, where there is none, a single
// character. LOOK supplies the background and focus drawing, while mode, set at construction,
// selects the bitmap, the character and what pressed does. Measuring and drawing both ask
// mode_bitmap, so they agree on which face is in use.
const PictureButtonLook LOOK = { SB_WINDOWBUTTON_NORMAL, SB_WINDOWBUTTON_PRESSED, SB_WINDOWBUTTON_HOVER, SB_WINDOWBUTTON_FOCUS, C_WINDOWBUTTON_DISPLACEMENT };
const Color WHITE(255, 255, 255, 255);

} // namespace

// An id of 0 counts as none, like -1.
int WindowButton::mode_bitmap() {
	static const int keys[] = { BITMAP_WINDOWBUTTON_CLOSE, BITMAP_WINDOWBUTTON_MAXIMIZE, BITMAP_WINDOWBUTTON_MINIMIZE };
	// The constructor accepts any int, so this test keeps the index inside keys, whose order
	// follows the Mode values.
	if (mode < MODE_CLOSE || mode > MODE_MIN)
		return INVALID_BITMAP_ID;
	int id = bitmap(keys[mode]);
	return id > 0 ? id : INVALID_BITMAP_ID;
}

String WindowButton::mode_text() const {
	static const char *const texts[] = { "X", "^", "_" };
	return mode >= MODE_CLOSE && mode <= MODE_MIN ? String(texts[mode]) : String();
}

Size WindowButton::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size size = painter->get_stylebox_min_size(stylebox(SB_WINDOWBUTTON_NORMAL), false);
	int id = mode_bitmap();
	if (id != INVALID_BITMAP_ID) {
		size += painter->get_bitmap_size(id);
	} else {
		int f = font(FONT_WINDOWBUTTON);
		// X is measured for every mode, so text buttons get one size whatever they show.
		size += Size(painter->get_font_char_width(f, 'X'), painter->get_font_height(f));
	}
	int d = constant(C_WINDOWBUTTON_DISPLACEMENT);
	// A 16 by 16 bitmap, a box minimum of 4 by 4 and a displacement of 1 give 21 by 21.
	return size + Size(d, d);
}

void WindowButton::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	Rect box = LOOK.draw_background(this, painter, p_size, p_exposed);
	int id = mode_bitmap();
	if (id != INVALID_BITMAP_ID) {
		painter->draw_bitmap(id, box.pos + (box.size - painter->get_bitmap_size(id)) / 2, WHITE);
	} else {
		int f = font(FONT_WINDOWBUTTON);
		painter->draw_text(f, box.pos + Point(0, painter->get_font_ascent(f)), mode_text(), color(COLOR_WINDOWBUTTON_FONT), -1);
	}
	// Drawn last so that the focus mark lies over the face.
	LOOK.draw_focus(this, painter, p_size, p_exposed);
}

void WindowButton::pressed() {
	if (mode == MODE_CLOSE && get_window())
		get_window()->hide();
}

WindowButton::WindowButton(int p_mode) :
		mode(p_mode) {
	set_focus_mode(FOCUS_NONE);
}

} // namespace GUI
