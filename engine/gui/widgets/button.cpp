// push buttons with label, icon, check box and shortcut
#include "gui/widgets/button.h"

#include "gui/base/key_names.h"
#include "gui/base/painter.h"

namespace GUI {

namespace {

// Measures and paints a push button whose usual row is check box, icon, label and, at the right
// edge, the shortcut text. New text first passes through parse_text, which strips the "&" markers;
// the setters for text, icon and shortcut then have the minimum size checked and the button
// redrawn. get_minimum_size_internal and draw walk the same parts with the same skin margins and
// constants, so a spacing change in one needs its match in the other.
const CharType ESCAPED_AMPERSAND = 1; // stands for "&&" while markers are removed
const Color WHITE(255, 255, 255, 255);

} // namespace

// Splits the label from its markers in two passes. "Save && E&xit" becomes "Save & Exit" with
// accelerator 8, the index of "x".
void Button::parse_text(const String &p_text) {
	String parsed;
	accelerator = -1;
	for (int i = 0; i < p_text.length(); i++) {
		CharType c = p_text[i];
		// The pair is tested before the single marker, and i skips its second half; otherwise "&&"
		// would count as two markers and no ampersand would be left in the label.
		if (c == '&' && i + 1 < p_text.length() && p_text[i + 1] == '&') {
			parsed += ESCAPED_AMPERSAND;
			i++;
		} else if (c == '&') {
			// The first marker wins; later ones are dropped from the text without moving the
			// accelerator.
			if (accelerator < 0)
				accelerator = parsed.length();
		} else {
			parsed += c;
		}
	}
	for (int i = 0; i < parsed.length(); i++) {
		if (parsed[i] == ESCAPED_AMPERSAND)
			parsed[i] = '&';
	}
	if (accelerator >= parsed.length())
		accelerator = -1; // a trailing "&" marks nothing
	text = parsed;
}

// Needs a painter to validate the id, so a true result also tells callers that get_painter() is
// not null.
bool Button::shows_icon() {
	Painter *painter = get_painter();
	int id = get_icon();
	return id >= 0 && painter && painter->is_bitmap_valid(id);
}

// Uses the painter without a test, so callers must have checked it first, as the sizing and
// drawing methods do.
Size Button::checkbox_size() {
	int size = constant(C_BUTTON_CHECKBOX_SIZE);
	if (size > 0)
		return Size(size, size);
	return get_painter()->get_bitmap_size(bitmap(BITMAP_BUTTON_UNCHECKED));
}

// Widths add up along the row while the height is that of the tallest part. With an icon 16 wide,
// separation 4, text 40 wide, side margins of 4 each, extra margin 1 and displacement 1, the width
// is 16 + 4 + 40 + 8 + 3 = 71.
Size Button::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	int f = font(FONT_BUTTON);
	int separation = constant(C_BUTTON_SEPARATION);
	Size size;
	if (shows_icon()) {
		Size icon_size = painter->get_bitmap_size(get_icon());
		size.x += icon_size.x;
		size.y = MAX(size.y, icon_size.y);
		if (!text.empty())
			size.x += separation;
	}
	size.x += painter->get_font_string_width(f, text);
	size.y = MAX(size.y, painter->get_font_height(f));
	if (constant(C_BUTTON_HAS_CHECKBOX)) {
		Size box = checkbox_size();
		size.x += box.x + separation;
		size.y = MAX(size.y, box.y);
	}
	if (shortcut)
		size.x += separation + painter->get_font_string_width(f, get_code_name(shortcut));
	const StyleBox &normal = stylebox(SB_BUTTON_NORMAL);
	size.x += painter->get_stylebox_margin(normal, MARGIN_LEFT) + painter->get_stylebox_margin(normal, MARGIN_RIGHT);
	size.y += painter->get_stylebox_margin(normal, MARGIN_TOP) + painter->get_stylebox_margin(normal, MARGIN_BOTTOM);
	// The extra margin counts for both sides, the displacement once: it is the spare room into
	// which the content shifts while pressed.
	int extra = 2 * constant(C_BUTTON_EXTRA_MARGIN) + constant(C_BUTTON_DISPLACEMENT);
	return size + Size(extra, extra);
}

void Button::draw_checkbox(Painter *p_painter, int p_x, int p_y, int p_h) {
	Size box = checkbox_size();
	Point at(p_x, p_y + (p_h - box.y) / 2);
	// The same test as in checkbox_size, so the box that is drawn matches the one that was
	// measured.
	if (constant(C_BUTTON_CHECKBOX_SIZE) > 0) {
		const StyleBox &sb = stylebox(is_pressed() ? SB_BUTTON_CHECKED : SB_BUTTON_UNCHECKED);
		p_painter->draw_stylebox(sb, at, box, Rect(at, box));
		return;
	}
	int id = bitmap(is_pressed() ? BITMAP_BUTTON_CHECKED : BITMAP_BUTTON_UNCHECKED);
	if (id != INVALID_BITMAP_ID)
		p_painter->draw_bitmap(id, at, WHITE);
}

void Button::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	int mode = get_draw_mode();
	bool pressed_look = false;
	if (!transparent_bg) {
		// Without a hover box the button keeps its normal one. Changing mode here also gives the
		// label its normal font colour further down.
		if (mode == DRAW_HOVER && stylebox(SB_BUTTON_HOVER).mode == StyleBox::MODE_NONE)
			mode = DRAW_NORMAL;
		if (mode == DRAW_HOVER)
			painter->draw_stylebox(stylebox(SB_BUTTON_HOVER), Point(), p_size, p_exposed);
		else if (mode == DRAW_NORMAL)
			painter->draw_stylebox(stylebox(SB_BUTTON_NORMAL), Point(), p_size, p_exposed);
		else if (mode == DRAW_PRESSED) {
			painter->draw_stylebox(stylebox(SB_BUTTON_PRESSED), Point(), p_size, p_exposed);
			pressed_look = true;
		}
	}
	// The content is placed by the normal box's margins in every mode, so it does not jump when
	// hover or pressed boxes have other margins.
	const StyleBox &normal = stylebox(SB_BUTTON_NORMAL);
	int l = painter->get_stylebox_margin(normal, MARGIN_LEFT);
	int t = painter->get_stylebox_margin(normal, MARGIN_TOP);
	int extra = constant(C_BUTTON_EXTRA_MARGIN);
	int displacement = constant(C_BUTTON_DISPLACEMENT);
	int separation = constant(C_BUTTON_SEPARATION);
	int x = l + extra, y = t + extra;
	int w = p_size.x - l - painter->get_stylebox_margin(normal, MARGIN_RIGHT) - 2 * extra - displacement;
	int h = p_size.y - t - painter->get_stylebox_margin(normal, MARGIN_BOTTOM) - 2 * extra - displacement;
	// Set only when the pressed box was drawn, so a button with a transparent background does not
	// shift its content.
	if (pressed_look) {
		x += displacement;
		y += displacement;
	}
	if (constant(C_BUTTON_HAS_CHECKBOX)) {
		draw_checkbox(painter, x, y, h);
		// From here on x is the left edge of the free room and w its width; each part takes its
		// share from both, which keeps the right edge x + w in place.
		int taken = checkbox_size().x + separation;
		x += taken;
		w -= taken;
	}
	if (shows_icon()) {
		Size icon_size = painter->get_bitmap_size(get_icon());
		painter->draw_bitmap(get_icon(), Point(x, y + (h - icon_size.y) / 2), WHITE);
		x += icon_size.x;
		w -= icon_size.x;
		if (!text.empty()) {
			x += separation;
			w -= separation;
		}
	}
	int f = font(FONT_BUTTON);
	// Centres the font height in the row, then goes down by the ascent to the baseline. With y 4,
	// h 20, font height 14 and ascent 11 this gives 4 + 3 + 11 = 18.
	int baseline = y + (h - painter->get_font_height(f)) / 2 + painter->get_font_ascent(f);
	if (shortcut) {
		String keys = get_code_name(shortcut);
		int kw = painter->get_font_string_width(f, keys);
		painter->draw_text(f, Point(x + w - kw, baseline), keys, color(COLOR_BUTTON_SHORTCUT_FONT), -1);
		// Taking the shortcut's width off makes a centred label use only the room left of it.
		w -= kw;
	}
	int text_width = painter->get_font_string_width(f, text);
	if (text_over_icon)
		x = x - text_width - 5;
	else if (constant(C_BUTTON_LABEL_ALIGN_CENTER))
		x += (w - text_width) / 2;
	painter->draw_text(f, Point(x, baseline), text, color(mode == DRAW_HOVER ? COLOR_BUTTON_FONT_HOVER : COLOR_BUTTON_FONT), -1);
	if (accelerator >= 0) {
		// The width of the text before the accelerator gives the x offset of the underscore, which
		// shares the label's baseline.
		int under = painter->get_font_string_width(f, text.substr(0, accelerator));
		painter->draw_text(f, Point(x + under, baseline), "_", color(COLOR_BUTTON_FONT), -1);
	}
	if (has_focus())
		painter->draw_stylebox(stylebox(SB_BUTTON_FOCUS), Point(), p_size, p_exposed);
}

String Button::get_type() {
	return "Button";
}

void Button::set_text(const String &p_text) {
	parse_text(p_text);
	check_minimum_size();
	update();
}

void Button::set_icon(int p_icon) {
	icon = p_icon;
	check_minimum_size();
	update();
}

int Button::get_icon() {
	if (icon >= 0)
		return icon;
	int skin_icon = bitmap(BITMAP_BUTTON_DEFAULT_ICON);
	return skin_icon >= 0 ? skin_icon : -1;
}

int Button::get_width() {
	// shows_icon has already established that there is a painter and a valid bitmap, so both calls
	// can be chained.
	return shows_icon() ? get_painter()->get_bitmap_size(get_icon()).x : 0;
}

int Button::get_accelerator() const {
	return accelerator >= 0 && accelerator < text.length() ? int(text[accelerator]) : 0;
}

void Button::set_shurtcut(int p_key, bool p_flag) {
	shortcut = p_key;
	shortcut_flag = p_flag;
	check_minimum_size();
	update();
}

Button::Button(int p_icon) :
		icon(p_icon) {}

Button::Button(const String &p_text, int p_icon) :
		icon(p_icon) {
	parse_text(p_text);
}

} // namespace GUI
