// single-line text fields
#include "gui/widgets/line_edit.h"

#include <algorithm>

#include "gui/base/painter.h"
#include "os/keyboard.h"
#include "os/shell.h"

namespace GUI {

// Edits, scrolls and paints one line of text. key() handles the navigation keys itself, then tries
// edit_key, then type_character; these and the mouse handlers place the cursor through
// set_cursor_pos, which clamps it and scrolls window_pos to keep it in view. Typed and pasted text
// goes through append_at_cursor, which applies the length limit and stores the undo text.
// metrics() gives painting, hit testing and scrolling the same geometry, so a click maps to the
// character drawn under it. append_at_cursor calls no signal; type_character and paste call
// text_changed_signal after it.
LineEdit::Metrics LineEdit::metrics(Painter *p_painter, const Size &p_size) {
	const StyleBox &box = stylebox(SB_LINE_EDIT_NORMAL);
	int left = p_painter->get_stylebox_margin(box, MARGIN_LEFT);
	int top = p_painter->get_stylebox_margin(box, MARGIN_TOP);
	int right = p_painter->get_stylebox_margin(box, MARGIN_RIGHT);
	int bottom = p_painter->get_stylebox_margin(box, MARGIN_BOTTOM);
	int margin = constant(C_LINE_EDIT_MARGIN);
	Metrics m;
	m.font = font(FONT_LINE_EDIT);
	m.x0 = left + margin;
	// A field narrower than its margins gets a negative width here; set_cursor_pos tests for that
	// before it scrolls.
	m.inner_width = p_size.x - 2 * margin - left - right;
	m.inner_height = p_size.y - 2 * margin - top - bottom;
	// Centres the font line in the inner height: a height of 20 and a 14-pixel font give an offset
	// of 3. A taller font can make the offset negative, which starts the text above the inner
	// area.
	m.y0 = top + margin + (m.inner_height - p_painter->get_font_height(m.font)) / 2;
	m.right_limit = p_size.x - right - margin;
	return m;
}

// text keeps the real characters; only the output is masked. char_width measures the same
// asterisk, so drawn glyphs and computed positions agree.
String LineEdit::shown_char(int p_index) const {
	return String() + (masked ? CharType('*') : text[p_index]);
}

int LineEdit::char_width(Painter *p_painter, int p_font, int p_index) const {
	return p_painter->get_font_char_width(p_font, masked ? CharType('*') : text[p_index]);
}

// Resets the whole record, not only active: anchor, dragging and shift_held return to their
// defaults too, so code that starts a new selection must set those fields after this call.
void LineEdit::clear_selection() {
	selection = Selection();
	update();
}

String LineEdit::selected_text() const {
	return text.substr(selection.begin, selection.end - selection.begin);
}

// With no active selection the text and undo_text stay as they are, but the selection record is
// still reset.
void LineEdit::delete_selected_text() {
	if (selection.active) {
		undo_text = text;
		text.erase(selection.begin, selection.end - selection.begin);
		cursor_pos = std::min(cursor_pos, text.length());
		window_pos = std::min(window_pos, cursor_pos);
	}
	clear_selection();
}

// Scrolls by whole characters and no further than needed: a cursor left of the view becomes its
// first character, and one past the right edge drops leading characters until it fits.
void LineEdit::set_cursor_pos(int p_pos) {
	cursor_pos = std::clamp(p_pos, 0, text.length());
	Painter *painter = get_painter();
	// Character widths need a painter, so without one the view simply starts at the cursor.
	if (!painter) {
		window_pos = cursor_pos;
		return;
	}
	if (cursor_pos < window_pos)
		window_pos = cursor_pos;
	else if (cursor_pos > window_pos) {
		Metrics m = metrics(painter, size);
		if (m.inner_width < 0)
			return;
		int width = 0;
		for (int i = window_pos; i < cursor_pos; i++)
			width += char_width(painter, m.font, i);
		// Equality scrolls too, which leaves at least one pixel for the cursor bar behind the last
		// character. With 10-pixel characters, an inner width of 50 and the cursor 5 characters
		// in, width is 50, so one character is dropped and 40 remain.
		while (width >= m.inner_width && window_pos < text.length())
			width -= char_width(painter, m.font, window_pos++);
	}
	update();
}

// Picks the gap between characters nearest to p_x. With x0 at 4 and a first character 10 wide, sum
// is 14: a click at 10 is 4 from its right edge, less than 5, and lands after it; a click at 6 is
// 8 away and lands before it.
void LineEdit::set_cursor_at_pixel_pos(int p_x) {
	Painter *painter = get_painter();
	int i = window_pos;
	if (painter) {
		Metrics m = metrics(painter, size);
		int sum = m.x0;
		// Runs to the end of the text, not of the view, so dragging past the right edge reaches
		// hidden characters and set_cursor_pos then scrolls to them.
		for (; i < text.length(); i++) {
			int w = char_width(painter, m.font, i);
			sum += w;
			if (sum > p_x) {
				if (sum - p_x < w / 2)
					i++;
				break;
			}
		}
	}
	set_cursor_pos(i);
}

void LineEdit::append_at_cursor(const String &p_text) {
	// Tested before undo_text is stored, so a refused insertion leaves the undo step as it was.
	if (max_length > 0 && text.length() + p_text.length() > max_length)
		return;
	undo_text = text;
	// Splits at the cursor: "XY" put into "abcd" at 2 gives "abXYcd", and the cursor moves on to
	// 4.
	text = text.left(cursor_pos) + p_text + text.substr(cursor_pos, text.length() - cursor_pos);
	set_cursor_pos(cursor_pos + p_text.length());
}

void LineEdit::set_text(const String &p_text) {
	clear();
	append_at_cursor(p_text);
	update();
	// append_at_cursor left the cursor behind the new text and may have scrolled; a text set as a
	// whole is shown from its start.
	cursor_pos = 0;
	window_pos = 0;
}

void LineEdit::clear() {
	cursor_pos = 0;
	window_pos = 0;
	undo_text = String();
	text = String();
	update();
}

void LineEdit::select_all() {
	if (text.empty())
		return;
	selection.begin = 0;
	selection.end = text.length();
	selection.active = true;
	update();
}

// Removes the character before the cursor. undo_text is not touched here; edit_key stores it
// before it calls this.
void LineEdit::delete_char() {
	if (text.empty() || cursor_pos == 0)
		return;
	text.erase(cursor_pos - 1, 1);
	set_cursor_pos(cursor_pos - 1);
	text_changed_signal.call(text);
}

// A negative limit is stored as 0, the same "no limit", so a later limit
// still applies.
void LineEdit::set_max_length(int p_length) {
	max_length = p_length < 0 ? 0 : p_length;
}

void LineEdit::resize(const Size &p_size) {
	Widget::resize(p_size);
	// Must be stored before set_cursor_pos, which measures the view with it and scrolls the cursor
	// back into a field that became narrower.
	size = p_size;
	set_cursor_pos(cursor_pos);
}

void LineEdit::focus_leave() {
	lost_focus_signal.call();
}

void LineEdit::window_hid() {
	lost_focus_signal.call();
}

// The first Shift move pins the anchor at the old cursor and later ones keep it. From 3,
// Shift+Right twice selects 3 up to 5; Shift+Left then shrinks that to 3 up to 4. Moving back onto
// the anchor leaves no active selection.
void LineEdit::move_cursor(int p_target, bool p_shift) {
	if (!p_shift)
		clear_selection();
	else if (!selection.shift_held)
		selection.anchor = cursor_pos;
	set_cursor_pos(p_target);
	if (p_shift) {
		selection.begin = std::min(selection.anchor, cursor_pos);
		selection.end = std::max(selection.anchor, cursor_pos);
		selection.active = selection.begin != selection.end;
	}
}

void LineEdit::paste() {
	String clip = Shell::get_singleton() ? Shell::get_singleton()->clipget() : String();
	if (!clip.empty()) {
		if (selection.active)
			delete_selected_text();
		append_at_cursor(clip);
	}
	// Called whether or not the clipboard held anything, so a listener can receive an unchanged
	// text.
	text_changed_signal.call(text);
}

// undo_text itself is not replaced, so a second undo in a row changes nothing and there is no
// redo.
void LineEdit::undo() {
	if (editable) {
		int previous = cursor_pos;
		text = undo_text;
		// The restored text may be shorter than the current one, hence the limit on the old
		// cursor.
		set_cursor_pos(std::min(previous, text.length()));
	}
	text_changed_signal.call(text);
}

// The keys whose rows need an editable field; false when p_code is none
// of them. A read-only field takes them and does nothing.
bool LineEdit::edit_key(unsigned int p_code) {
	Shell *shell = Shell::get_singleton();
	switch (p_code) {
		case KEY_BACKSPACE:
			if (editable) {
				undo_text = text;
				delete_selected_text();
				delete_char();
			}
			return true;
		case KEY_DELETE:
			if (editable) {
				undo_text = text;
				delete_selected_text();
				if (cursor_pos < text.length()) {
					// Deletes forward by stepping over the character and deleting behind the
					// cursor: at 2 in "abcd" the cursor goes to 3, "c" is erased and the cursor
					// returns to 2.
					set_cursor_pos(cursor_pos + 1);
					delete_char();
				}
			}
			return true;
		case KEY_MASK_CTRL | KEY_k:
			if (editable) {
				clear_selection();
				undo_text = text;
				// The cursor needs no move: it now stands exactly at the end of the shortened
				// text.
				text = text.left(cursor_pos);
				text_changed_signal.call(text);
			}
			return true;
		case KEY_MASK_CTRL | KEY_u:
			if (editable) {
				clear_selection();
				undo_text = text;
				text = text.substr(cursor_pos, text.length() - cursor_pos);
				// What stood before the cursor is gone, so its old place is now the start of the
				// text.
				set_cursor_pos(0);
				text_changed_signal.call(text);
			}
			return true;
		case KEY_MASK_CTRL | KEY_v:
		case KEY_MASK_CTRL | KEY_y:
			if (editable)
				paste();
			return true;
		case KEY_MASK_CTRL | KEY_x:
			if (editable && selection.active && !masked && shell) {
				undo_text = text;
				shell->clipput(selected_text());
				delete_selected_text();
			}
			return true;
	}
	return false;
}

bool LineEdit::type_character(unsigned int p_unicode, unsigned int p_scan_code) {
	// Control characters are left to the parents. Delete needs its own test because its ASCII
	// code, 127, is above that range.
	if (p_unicode < 32 || p_scan_code == KEY_DELETE)
		return false;
	if (!editable)
		return true; // swallowed
	delete_selected_text();
	append_at_cursor(String() + CharType(p_unicode));
	text_changed_signal.call(text);
	return true;
}

bool LineEdit::key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool, int p_modifier_mask) {
	if (!p_pressed)
		return false;
	// Shift is taken out of the code so that Shift+Home still matches KEY_HOME; the other
	// modifiers stay in, so Ctrl+Home does not.
	unsigned int code = p_scan_code | (unsigned int)(p_modifier_mask & ~KEY_MASK_SHIFT);
	bool shift = p_modifier_mask & KEY_MASK_SHIFT;
	switch (code) {
		case KEY_RETURN:
			text_enter_signal.call(text);
			return true;
		case KEY_RIGHT:
			move_cursor(cursor_pos + 1, shift);
			break;
		case KEY_LEFT:
			move_cursor(cursor_pos - 1, shift);
			break;
		case KEY_HOME:
			move_cursor(0, shift);
			break;
		case KEY_END:
			move_cursor(text.length(), shift);
			break;
		case KEY_MASK_CTRL | KEY_c:
			if (selection.active && !masked && Shell::get_singleton())
				Shell::get_singleton()->clipput(selected_text());
			break;
		case KEY_MASK_CTRL | KEY_z:
			undo();
			break;
		default:
			if (!edit_key(code) && !type_character(p_unicode, p_scan_code))
				return false;
	}
	// Set only after the key was handled, because move_cursor compares with the state of the
	// previous key to decide whether to pin a new anchor.
	selection.shift_held = shift;
	update();
	return true;
}

void LineEdit::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int) {
	if (p_button != BUTTON_LEFT)
		return;
	// A press inside an existing selection starts no drag, so the selection survives until this
	// release clears it. After a drag the selection stays.
	if (!p_pressed) {
		if (!selection.dragging)
			clear_selection();
		selection.dragging = false;
		return;
	}
	set_cursor_at_pixel_pos(p_pos.x);
	if (!selection.active || cursor_pos < selection.begin || cursor_pos > selection.end) {
		// Must come before the next two lines, since it resets both the anchor and the dragging
		// flag.
		clear_selection();
		selection.anchor = cursor_pos;
		selection.dragging = true;
	}
	if (!editable)
		non_editable_clicked_signal.call();
	update();
}

void LineEdit::mouse_motion(const Point &p_pos, const Point &, int p_button_mask) {
	if (!(p_button_mask & BUTTON_MASK_LEFT) || !selection.dragging)
		return;
	set_cursor_at_pixel_pos(p_pos.x);
	selection.begin = std::min(cursor_pos, selection.anchor);
	selection.end = std::max(cursor_pos, selection.anchor);
	selection.active = selection.begin != selection.end;
}

void LineEdit::draw_field_box(Painter *p_painter, const Size &p_size, const Rect &p_exposed) {
	p_painter->draw_stylebox(stylebox(SB_LINE_EDIT_NORMAL), Point(), p_size, p_exposed);
	if (has_focus())
		p_painter->draw_stylebox(stylebox(SB_LINE_EDIT_FOCUS), Point(), p_size, p_exposed);
}

void LineEdit::draw_characters(Painter *p_painter, const Size &p_size, const Selection *p_selection) {
	Metrics m = metrics(p_painter, p_size);
	int x = m.x0;
	int ascent = p_painter->get_font_ascent(m.font);
	bool focused = has_focus();
	Color cursor_color = color(COLOR_LINE_EDIT_CURSOR);
	int i = window_pos;
	for (; i < text.length(); i++) {
		int w = char_width(p_painter, m.font, i);
		// A character that does not fit whole is not drawn, so nothing spills over the right
		// margin.
		if (x + w > m.right_limit)
			break;
		bool selected = p_selection && p_selection->active && p_selection->begin <= i && i < p_selection->end;
		if (selected)
			p_painter->draw_fill_rect(Point(x, m.y0), Size(w, m.inner_height), color(COLOR_LINE_EDIT_SELECTION));
		Color font_color = color(selected ? COLOR_LINE_EDIT_FONT_SELECTED : COLOR_LINE_EDIT_FONT);
		p_painter->draw_text(m.font, Point(x, m.y0 + ascent), shown_char(i), font_color, -1);
		if (i == cursor_pos && focused)
			p_painter->draw_fill_rect(Point(x, m.y0), Size(1, m.inner_height), cursor_color);
		x += w;
	}
	// Here i is the first character not drawn, or the text length. This draws the cursor at the
	// end of the text, which the loop never reaches.
	if (i == cursor_pos && focused)
		p_painter->draw_fill_rect(Point(x, m.y0), Size(1, m.inner_height), cursor_color);
}

void LineEdit::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	draw_field_box(painter, p_size, p_exposed);
	draw_characters(painter, p_size, &selection);
}

Size LineEdit::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	const StyleBox &box = stylebox(SB_LINE_EDIT_NORMAL);
	int margin = constant(C_LINE_EDIT_MARGIN);
	int width = painter->get_stylebox_margin(box, MARGIN_LEFT) + painter->get_stylebox_margin(box, MARGIN_RIGHT) + 2 * margin;
	int height = painter->get_font_height(font(FONT_LINE_EDIT)) + painter->get_stylebox_margin(box, MARGIN_TOP) + painter->get_stylebox_margin(box, MARGIN_BOTTOM) + 2 * margin;
	// The text held does not count towards the width; a long text scrolls instead of widening the
	// field.
	return Size(std::max(width, constant(C_LINE_EDIT_MIN_WIDTH)), height);
}

String LineEdit::get_type() {
	return "LineEdit";
}

LineEdit::LineEdit(const String &p_text, bool p_masked) :
		masked(p_masked), text(p_text) {
	update();
	set_focus_mode(FOCUS_ALL);
	set_fill_vertical(false);
}

} // namespace GUI
