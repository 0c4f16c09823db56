// multi-line text editors
#include "gui/widgets/text_edit.h"

#include <algorithm>

#include "gui/base/painter.h"
#include "os/keyboard.h"
#include "os/shell.h"

namespace GUI {

// Edits text kept as a list of lines, with a cursor, one selection and one saved copy for undo.
// Keys and mouse move the cursor through set_row and set_col, which clamp it and let
// adjust_view_to_cursor scroll to it and pass the scroll state to the range; value_changed takes
// scrolling back from the range. Typed, pasted and set text goes through append_at_cursor, which
// splits it and inserts the pieces at once, or one by one when wrapping. The list must hold at
// least one line, since the cursor needs a row to stand on.
void TextEdit::copy_lines(const Vector<String> &p_from, Vector<String> &r_to) {
	if (r_to.resize(p_from.size()) != OK)
		return;
	for (int i = 0; i < p_from.size(); i++)
		r_to[i] = p_from[i];
}

TextEdit::Metrics TextEdit::metrics() {
	Metrics m;
	Painter *painter = get_painter();
	if (!painter)
		return m;
	m.font = font(FONT_TEXT_EDIT);
	m.line_height = painter->get_font_height(m.font) + constant(C_TEXT_EDIT_LINE_SPACING);
	const StyleBox &box = stylebox(SB_TEXT_EDIT);
	Size minimum = painter->get_stylebox_min_size(box, false);
	m.left = painter->get_stylebox_margin(box, MARGIN_LEFT);
	m.top = painter->get_stylebox_margin(box, MARGIN_TOP);
	m.right = painter->get_stylebox_margin(box, MARGIN_RIGHT);
	m.inner_width = size.x - minimum.x;
	// Guards the division. Only whole lines count: an inner height of 105 with lines of 20 gives
	// 5.
	if (m.line_height > 0)
		m.visible_lines = (size.y - minimum.y) / m.line_height;
	return m;
}

int TextEdit::get_char_count() const {
	// Starts with the line breaks, one fewer than the lines: "ab" and "cde" count as 1 + 2 + 3 =
	// 6.
	int count = lines.size() - 1;
	for (int i = 0; i < lines.size(); i++)
		count += lines[i].length();
	return count;
}

int TextEdit::x_at_column(const String &p_line, int p_col) {
	Painter *painter = get_painter();
	if (!painter)
		return 0;
	int text_font = font(FONT_TEXT_EDIT);
	int x = 0;
	for (int i = 0; i < p_col && i < p_line.length(); i++)
		x += painter->get_font_char_width(text_font, p_line[i]);
	return x;
}

// The inverse of x_at_column, rounded up: with characters 10 wide, x from 1 to 10 gives column 1
// and 11 gives column 2. An exact column edge therefore comes back as the same column.
int TextEdit::column_at_x(const String &p_line, int p_x) {
	Painter *painter = get_painter();
	if (p_x <= 0 || !painter)
		return 0;
	int text_font = font(FONT_TEXT_EDIT);
	int col = 0, width = 0;
	while (col < p_line.length() && width < p_x)
		width += painter->get_font_char_width(text_font, p_line[col++]);
	return col;
}

// ---- cursor and view ----

void TextEdit::adjust_view_to_cursor() {
	// Scrolling up needs no measuring, so it is done even while the view is deferred or there is
	// no painter.
	if (v_scroll > cursor_row)
		v_scroll = cursor_row;
	if (view_deferred || !get_painter())
		return;
	Metrics m = metrics();
	// With 10 visible lines and the cursor on row 25, v_scroll becomes 16, which makes the
	// cursor's row the last one shown.
	if (m.visible_lines > 0 && v_scroll + m.visible_lines <= cursor_row)
		v_scroll = cursor_row - m.visible_lines + 1;
	int cx = x_at_column(current_line(), cursor_col);
	if (cx > h_scroll + m.inner_width)
		h_scroll = cx - m.inner_width;
	if (cx < h_scroll)
		h_scroll = cx;
	update();
	if (RangeBase *range = get_range()) {
		// The bounds and the page go in before the value, so that the range takes the new scroll
		// position with its new limits in place.
		range->set_max(lines.size());
		range->set_page(m.visible_lines);
		range->set(v_scroll);
	}
}

// Clamps to the current line, so stepping left from column 0 stays there. It also stores the
// cursor's x as preferred_x, which set_row aims for on other lines.
void TextEdit::set_col(int p_col) {
	cursor_col = std::min(std::max(p_col, 0), current_line().length());
	if (view_deferred)
		return; // the insertion measures once, at its end
	preferred_x = x_at_column(current_line(), cursor_col);
	adjust_view_to_cursor();
}

// Leaves preferred_x alone, so a cursor that passes through a short line returns to its old x on
// the next long one.
void TextEdit::set_row(int p_row) {
	// adjust_view_to_cursor sets the range, and value_changed calls set_row. A call nested that
	// way is dropped, so it cannot move the cursor halfway through this one.
	if (setting_row)
		return;
	setting_row = true;
	cursor_row = std::min(std::max(p_row, 0), lines.size() - 1);
	cursor_col = column_at_x(current_line(), preferred_x);
	adjust_view_to_cursor();
	setting_row = false;
}

void TextEdit::resize(const Size &p_size) {
	RangeOwner::resize(p_size);
	size = p_size;
	adjust_view_to_cursor();
}

// Scrolling takes the cursor along: at scroll 30 with 10 visible lines, a cursor on row 5 moves to
// 30 and one on row 50 moves to 39.
void TextEdit::value_changed(double p_value) {
	v_scroll = int(p_value);
	int visible = get_visible_lines();
	if (cursor_row < v_scroll)
		set_row(v_scroll);
	if (visible > 0 && cursor_row >= v_scroll + visible)
		set_row(v_scroll + visible - 1);
	adjust_view_to_cursor();
	update();
}

// ---- selection ----

void TextEdit::clear_selection() {
	// Resets the whole struct, including the selecting and shift_held flags.
	selection = Selection();
	update();
}

// Puts the earlier end into from and marks an empty selection inactive. is_selected, get_text and
// delete_selected_text rely on this order.
void TextEdit::normalize_selection() {
	Selection &s = selection;
	if (s.from_line > s.to_line || (s.from_line == s.to_line && s.from_col > s.to_col)) {
		std::swap(s.from_line, s.to_line);
		std::swap(s.from_col, s.to_col);
	}
	s.active = s.from_line != s.to_line || s.from_col != s.to_col;
}

// The end column is exclusive: from 2 to 5 on one line selects columns 2, 3 and 4. Lines between
// the first and the last are selected whole.
bool TextEdit::is_selected(int p_col, int p_line) const {
	const Selection &s = selection;
	if (!s.active || p_line < s.from_line || p_line > s.to_line)
		return false;
	if (s.from_line == s.to_line)
		return s.from_col <= p_col && p_col < s.to_col;
	if (p_line == s.from_line)
		return p_col >= s.from_col;
	if (p_line == s.to_line)
		return p_col < s.to_col;
	return true;
}

// Gives the selected part when a selection is active and the whole text otherwise. Each line taken
// ends in a line break, the last one included.
String TextEdit::get_text() const {
	String text;
	const Selection &s = selection;
	for (int i = 0; i < lines.size(); i++) {
		const String &line = lines[i];
		if (!s.active)
			text += line;
		else if (i < s.from_line || i > s.to_line)
			continue;
		else if (s.from_line == s.to_line)
			text += line.substr(s.from_col, s.to_col - s.from_col);
		else if (i == s.from_line)
			text += line.substr(s.from_col, line.length() - s.from_col);
		else if (i == s.to_line)
			text += line.left(s.to_col);
		else
			text += line;
		text += CharType('\n');
	}
	return text;
}

String TextEdit::get_line(int p_line) const {
	return p_line >= 0 && p_line < lines.size() ? lines[p_line] : String();
}

// ---- editing ----

void TextEdit::clear() {
	lines.resize(1);
	// The line that resize keeps still holds its old text.
	lines[0] = String();
	preferred_x = cursor_col = cursor_row = h_scroll = v_scroll = 0;
}

void TextEdit::set_text(const String &p_text) {
	clear();
	append_at_cursor(p_text, true);
	// The insertion left the cursor behind the last piece; the new text is shown from its start.
	preferred_x = cursor_col = cursor_row = h_scroll = v_scroll = 0;
}

// Breaks the current line at its last space when p_text appended to it
// would reach the width, moving the cursor along when it was after the
// space.
void TextEdit::wrap_before_insert(const String &p_text) {
	if (!wrap)
		return;
	Painter *painter = get_painter();
	int width = get_size_cache().width;
	if (!painter || width == 0)
		return;
	int available = width - painter->get_stylebox_min_size(stylebox(SB_TEXT_EDIT), false).x;
	if (painter->get_font_string_width(font(FONT_TEXT_EDIT), current_line() + p_text) < available)
		return;
	int space = current_line().find_last(" ");
	bool follow = cursor_col == current_line().length() || space < cursor_col;
	// Without a space the break goes to the end of the line, and the cursor moves to the new empty
	// line.
	if (space < 0) {
		space = current_line().length();
		follow = true;
	}
	int col = cursor_col, row = cursor_row;
	// insert_new_line breaks at the cursor, so the cursor is put on the space for that call and
	// given its real place afterwards.
	cursor_col = space;
	insert_new_line();
	current_line().erase(0, 1); // the space the line broke at
	if (follow) {
		// In "hello wor" with the cursor at 9, the space is at 5, so the cursor lands at 9 - 5 - 1
		// = 3, behind "wor".
		cursor_col = std::max(0, col - space - 1);
		return;
	}
	cursor_row = row;
	cursor_col = col;
}

void TextEdit::insert_text_at_cursor(String p_text) {
	if (max_chars > 0) {
		// With a limit of 10, 8 characters present and 5 coming in, the excess is 3 and the first
		// 2 are kept.
		int excess = get_char_count() + p_text.length() - max_chars;
		if (excess > 0)
			p_text = p_text.left(std::max(0, p_text.length() - excess));
	}
	wrap_before_insert(p_text);
	// Taken only after the wrap, which can insert a line and move the cursor to another row.
	String &line = current_line();
	if (line.empty())
		line = p_text; // shares the block: no copy for each pasted line
	else
		line.insert(cursor_col, p_text);
	set_col(cursor_col + p_text.length()); // which also keeps preferred_x
	text_changed_signal.call();
}

void TextEdit::insert_new_line() {
	// A line break counts as one character, so at the limit it is refused, with no change and no
	// signal.
	if (max_chars > 0 && get_char_count() >= max_chars)
		return;
	String &line = current_line();
	String rest;
	if (cursor_col < line.length()) {
		rest = line.substr(cursor_col, line.length() - cursor_col);
		line = line.left(cursor_col);
	}
	// The insertion can move the lines in memory, so the reference taken above must not be used
	// after it.
	lines.insert(cursor_row + 1, rest);
	cursor_row++; // set_row's column would be replaced at once by column 0
	set_col(0);
	text_changed_signal.call();
}

// In column 0 this joins the line to the one above, and elsewhere it erases the character before
// the cursor. At the very start of the text it does nothing and emits no signal.
void TextEdit::backspace_at_cursor() {
	if (cursor_col == 0) {
		if (cursor_row == 0)
			return;
		set_row(cursor_row - 1);
		// Going to the end of the upper line before the join leaves the cursor at the seam.
		set_col(current_line().length());
		String following = lines[cursor_row + 1];
		lines.remove(cursor_row + 1);
		current_line() += following;
	} else {
		if (cursor_col <= current_line().length())
			current_line().erase(cursor_col - 1, 1);
		set_col(cursor_col - 1);
	}
	preferred_x = x_at_column(current_line(), cursor_col);
	text_changed_signal.call();
}

// Steps over the next character, or onto the start of the next line, and lets backspace_at_cursor
// do the deleting and signalling. At the end of the text nothing is deleted.
void TextEdit::delete_at_cursor() {
	if (cursor_col < current_line().length()) {
		set_col(cursor_col + 1);
		backspace_at_cursor();
	} else if (cursor_row < lines.size() - 1) {
		set_row(cursor_row + 1);
		set_col(0);
		backspace_at_cursor();
	}
	preferred_x = x_at_column(current_line(), cursor_col);
}

void TextEdit::delete_selected_text() {
	Selection s = selection;
	if (s.active) {
		// Saved before anything changes, so undo brings the deleted text back.
		copy_lines(lines, undo_lines);
		if (s.from_line == s.to_line) {
			lines[s.from_line].erase(s.from_col, s.to_col - s.from_col);
		} else {
			// Emptying the middle lines keeps the cursor in column 0 after each join, so each
			// backspace below joins lines and erases no character. For a selection from row 2 to
			// row 5, three backspaces bring row 5 up to row 2.
			for (int i = s.from_line + 1; i < s.to_line; i++)
				lines[i] = String();
			lines[s.from_line] = lines[s.from_line].left(s.from_col);
			lines[s.to_line] = lines[s.to_line].substr(s.to_col, lines[s.to_line].length() - s.to_col);
			cursor_row = s.to_line;
			cursor_col = 0;
			while (cursor_row > s.from_line)
				backspace_at_cursor(); // each join takes one line
		}
		set_row(s.from_line);
		set_col(s.from_col);
	}
	clear_selection();
}

namespace {

// The first p_length characters of p_text cut at each line break, every
// "\r" dropped: one piece more than there are breaks, none for no text. The
// pieces are counted first, so r_pieces grows once.
void split_lines(const String &p_text, int p_length, Vector<String> &r_pieces) {
	if (p_length <= 0)
		return;
	const CharType *chars = p_text.c_str();
	if (r_pieces.resize(int(std::count(chars, chars + p_length, CharType('\n'))) + 1) != OK)
		return;
	int start = 0, piece = 0;
	bool carriage_return = false;
	// Runs one step past the last character, so that the final piece is closed without a line
	// break behind it.
	for (int end = 0; end <= p_length; end++) {
		if (end < p_length && chars[end] != '\n') {
			// Remembered during the scan, so that replace runs only on pieces that hold a "\r".
			carriage_return = carriage_return || chars[end] == '\r';
			continue;
		}
		String &text = r_pieces[piece++];
		text = p_text.substr(start, end - start);
		if (carriage_return)
			text.replace("\r", "");
		start = end + 1;
		carriage_return = false;
	}
}

} // namespace

// The steps insert_text_at_cursor and insert_new_line take for each piece,
// without wrap, taken at once: the line list grows once (growing it a line
// at a time would copy it once per line), and the signal is emitted as
// often as those steps emit it, once every line is in place.
void TextEdit::insert_lines_at_cursor(const Vector<String> &p_pieces) {
	int count = p_pieces.size();
	if (count == 0)
		return;
	int row = cursor_row;
	if (lines.resize(lines.size() + count - 1) != OK)
		return;
	for (int i = lines.size() - 1; i >= row + count; i--)
		lines[i] = lines[i - count + 1];
	String &first = lines[row];
	// The text behind the cursor is set aside for the last piece: "abcd" with the cursor at 2 and
	// the pieces "x" and "y" becomes "abx" and "ycd".
	String rest = first.substr(cursor_col, first.length() - cursor_col);
	first = first.left(cursor_col);
	first += p_pieces[0];
	for (int i = 1; i < count; i++)
		lines[row + i] = p_pieces[i];
	cursor_row = row + count - 1;
	// Must come before the rest is added, while the line's length is still the place right behind
	// the last piece.
	set_col(current_line().length());
	current_line() += rest;
	// One signal for each piece and one for each break between them: 3 pieces make 5.
	for (int i = 0; i < 2 * count - 1; i++)
		text_changed_signal.call();
}

// Wrapping measures the line as each piece arrives: one step at a time.
void TextEdit::insert_lines_wrapping(const Vector<String> &p_pieces) {
	for (int i = 0; i < p_pieces.size(); i++) {
		if (i > 0)
			insert_new_line();
		insert_text_at_cursor(p_pieces[i]);
	}
}

void TextEdit::append_at_cursor(const String &p_text, bool p_save_undo) {
	if (p_save_undo)
		copy_lines(lines, undo_lines);
	int length = p_text.length();
	// With a limit of 100 and 95 characters present, a text of 8 is cut to 5. Line breaks in the
	// text count too.
	if (max_chars > 0)
		length -= std::max(0, get_char_count() + length - max_chars);
	// Cut to what fits, the text goes in whole: no line break is refused.
	Vector<String> pieces;
	split_lines(p_text, length, pieces);
	{
		// The view follows once, after the last piece.
		DeferredView deferred(view_deferred);
		if (wrap)
			insert_lines_wrapping(pieces);
		else
			insert_lines_at_cursor(pieces);
	}
	adjust_view_to_cursor();
	// set_col does not update preferred_x while the view is deferred, so it is set here.
	preferred_x = x_at_column(current_line(), cursor_col);
}

// ---- keys ----

void TextEdit::paste() {
	String clip = Shell::get_singleton() ? Shell::get_singleton()->clipget() : String();
	if (!clip.empty()) {
		bool had_selection = selection.active;
		delete_selected_text();
		// With a selection, delete_selected_text has already saved the text. Saving again would
		// replace that copy with the text after the deletion.
		append_at_cursor(clip, !had_selection);
	}
	text_changed_signal.call();
}

// The saved copy stays as it is, so a second undo restores the same text again. The cursor keeps
// its place as far as the restored text reaches.
void TextEdit::undo() {
	int col = cursor_col, row = cursor_row;
	copy_lines(undo_lines, lines);
	if (lines.size() == 0) { // nothing saved yet: the text is one empty line
		lines.resize(1);
	}
	set_row(std::min(row, lines.size() - 1));
	set_col(std::min(col, current_line().length()));
	text_changed_signal.call();
}

// The keys that edit; false when p_code is none of them. A read-only
// editor takes them and does nothing.
bool TextEdit::edit_key(unsigned int p_code) {
	Shell *shell = Shell::get_singleton();
	switch (p_code) {
		case KEY_RETURN:
			if (!readonly)
				insert_new_line();
			return true;
		case KEY_BACKSPACE:
		case KEY_DELETE:
			if (readonly)
				return true;
			if (selection.active)
				delete_selected_text();
			else if (p_code == KEY_BACKSPACE)
				backspace_at_cursor();
			else
				delete_at_cursor();
			return true;
		case KEY_MASK_CTRL | KEY_c:
			if (selection.active && shell)
				shell->clipput(get_text());
			return true;
		case KEY_MASK_CTRL | KEY_x:
			// The shell is tested before cutting, so without a clipboard to put it on the selected
			// text is not deleted.
			if (!readonly && selection.active && shell) {
				shell->clipput(get_text());
				delete_selected_text();
			}
			return true;
		case KEY_MASK_CTRL | KEY_v:
		case KEY_MASK_CTRL | KEY_y:
			if (!readonly)
				paste();
			return true;
		case KEY_MASK_CTRL | KEY_z:
			if (!readonly)
				undo();
			return true;
		case KEY_MASK_CTRL | KEY_u:
		case KEY_MASK_CTRL | KEY_k:
			if (readonly)
				return true;
			clear_selection();
			copy_lines(lines, undo_lines);
			// Ctrl+U removes the part of the line before the cursor, Ctrl+K the part from the
			// cursor on.
			if (p_code == (KEY_MASK_CTRL | KEY_u)) {
				current_line() = current_line().substr(cursor_col, current_line().length() - cursor_col);
				set_col(0);
			} else {
				current_line() = current_line().left(cursor_col);
			}
			text_changed_signal.call();
			return true;
	}
	return false;
}

// Shift extends the selection without an anchor: backward moves place its
// start, forward moves its end.
bool TextEdit::move_key(unsigned int p_code, bool p_shift) {
	int visible = get_visible_lines();
	bool forward;
	switch (p_code) {
		case KEY_LEFT:
		case KEY_UP:
		case KEY_HOME:
		case KEY_PAGEUP:
			forward = false;
			break;
		case KEY_RIGHT:
		case KEY_DOWN:
		case KEY_END:
		case KEY_PAGEDOWN:
			forward = true;
			break;
		default:
			// Returns before the selection is touched, so edit_key still finds it.
			return false;
	}
	Selection &s = selection;
	// A plain move drops the selection. With shift newly held, the end that stays is set to the
	// cursor before the move, and the other end after it: Shift+Right from column 3 selects 3 to
	// 4.
	if (!p_shift)
		clear_selection();
	else if (!s.shift_held)
		(forward ? s.from_col : s.to_col) = cursor_col, (forward ? s.from_line : s.to_line) = cursor_row;
	switch (p_code) {
		case KEY_LEFT: set_col(cursor_col - 1); break;
		case KEY_RIGHT: set_col(cursor_col + 1); break;
		case KEY_UP: set_row(cursor_row - 1); break;
		case KEY_DOWN: set_row(cursor_row + 1); break;
		case KEY_HOME: set_col(0); break;
		case KEY_END: set_col(current_line().length()); break;
		case KEY_PAGEUP: set_row(cursor_row - visible); break;
		case KEY_PAGEDOWN: set_row(cursor_row + visible); break;
	}
	if (p_shift) {
		(forward ? s.to_col : s.from_col) = cursor_col;
		(forward ? s.to_line : s.from_line) = cursor_row;
		normalize_selection();
	}
	return true;
}

bool TextEdit::key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool, int p_modifier_mask) {
	if (!p_pressed)
		return false;
	// Shift is taken out so that Shift+Left still matches KEY_LEFT. The other modifiers stay in,
	// so Ctrl+Left does not.
	unsigned int code = p_scan_code | (unsigned int)(p_modifier_mask & ~KEY_MASK_SHIFT);
	bool shift = p_modifier_mask & KEY_MASK_SHIFT;
	if (!move_key(code, shift) && !edit_key(code)) {
		// Codes below 32 are control characters, not text to insert.
		if (p_unicode < 32)
			return false;
		if (!readonly) {
			if (selection.active)
				delete_selected_text();
			append_at_cursor(String() + CharType(p_unicode), true);
		}
	}
	// Set last, because clear_selection resets it on the way. The next move with shift then
	// extends the selection and does not start a new one.
	selection.shift_held = shift;
	return true;
}

// ---- mouse ----

// The text position under p_pos; false above or below the visible lines.
bool TextEdit::position_at(const Point &p_pos, int &r_col, int &r_row) {
	Metrics m = metrics();
	if (m.line_height <= 0)
		return false; // no line is shown without a line height
	// At y 47 with a top margin of 5 and lines of 20, this is 42 / 20 = visible row 2.
	int visible_row = (p_pos.y - m.top) / m.line_height;
	if (visible_row < 0 || visible_row >= m.visible_lines)
		return false;
	r_row = visible_row + v_scroll; // set_row clamps it
	// h_scroll is added because columns are measured from the start of the line, including what is
	// scrolled out on the left.
	r_col = column_at_x(get_line(r_row), p_pos.x - m.left + h_scroll);
	return true;
}

void TextEdit::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int) {
	if (!p_pressed) {
		// A press inside the selection did not set selecting, so such a click clears the selection
		// here, on release.
		if (!selection.selecting)
			clear_selection();
		selection.selecting = false;
		return;
	}
	RangeBase *range = get_range();
	if (p_button == BUTTON_WHEEL_UP && range)
		range->step_decrement();
	if (p_button == BUTTON_WHEEL_DOWN && range)
		range->step_increment();
	int col = 0, row = 0;
	if (p_button == BUTTON_LEFT) {
		if (!position_at(p_pos, col, row))
			return;
		set_row(row);
		set_col(col);
		const Selection &s = selection;
		// A press outside the selection starts a new, empty one with both ends at the pointer;
		// mouse_motion then widens it.
		if (!s.active || col < s.from_col || col > s.to_col || row < s.from_line || row > s.to_line) {
			clear_selection();
			selection.from_col = selection.to_col = col;
			selection.from_line = selection.to_line = row;
			selection.selecting = true;
		}
	}
	update();
}

void TextEdit::mouse_motion(const Point &p_pos, const Point &, int p_button_mask) {
	if (!(p_button_mask & BUTTON_MASK_LEFT) || !selection.selecting)
		return;
	int col = 0, row = 0;
	if (!position_at(p_pos, col, row))
		return;
	set_row(row);
	set_col(col);
	Selection &s = selection;
	// The pointer's row against from_line decides which end moves: above it the start, below it
	// the end.
	if (row < s.from_line) {
		s.from_col = col;
		s.from_line = row;
	} else if (row > s.from_line) {
		s.to_col = col;
		s.to_line = row;
	} else if (s.from_line == s.to_line && col > s.from_col) {
		s.to_col = col;
	} else {
		s.from_col = col;
	}
	normalize_selection();
}

// ---- drawing ----

void TextEdit::draw_line(Painter *p_painter, int p_line, int p_y, const Metrics &p_metrics) {
	const String &line = lines[p_line];
	int limit = size.x - p_metrics.right;
	int ascent = p_painter->get_font_ascent(p_metrics.font);
	int h = p_metrics.line_height;
	Color cursor_color = color(COLOR_TEXT_EDIT_CURSOR);
	int x = p_metrics.left - h_scroll;
	for (int j = 0; j < line.length(); j++) {
		int w = p_painter->get_font_char_width(p_metrics.font, line[j]);
		if (x < p_metrics.left) {
			x += w; // scrolled out on the left, also when partly visible
			continue;
		}
		// Nothing is drawn from the first character that reaches the right margin, the cursor
		// included.
		if (x + w >= limit)
			return;
		bool selected = is_selected(j, p_line);
		if (selected)
			p_painter->draw_fill_rect(Point(x, p_y + 2), Size(w, h - 4), color(COLOR_TEXT_EDIT_SELECTION));
		Color text_color = color(selected ? COLOR_TEXT_EDIT_FONT_SELECTED : COLOR_TEXT_EDIT_FONT);
		p_painter->draw_text(p_metrics.font, Point(x, p_y + ascent), String() + line[j], text_color, -1);
		if (j == cursor_col && p_line == cursor_row)
			p_painter->draw_fill_rect(Point(x, p_y), Size(1, h), cursor_color);
		x += w;
	}
	// The loop draws the cursor in front of a character, so a cursor behind the last one, or on an
	// empty line, is drawn here.
	if (cursor_col == line.length() && p_line == cursor_row)
		p_painter->draw_fill_rect(Point(x, p_y), Size(1, h), cursor_color);
}

void TextEdit::draw(const Point &, const Size &, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	painter->draw_stylebox(stylebox(SB_TEXT_EDIT), Point(), size, Rect(Point(), size));
	Metrics m = metrics();
	// Half of the line spacing goes above the text and the rest stays below it.
	int half = constant(C_TEXT_EDIT_LINE_SPACING) / 2;
	for (int i = 0; i < m.visible_lines; i++) {
		int line = v_scroll + i;
		if (line >= 0 && line < lines.size())
			draw_line(painter, line, m.top + m.line_height * i + half, m);
	}
}

Size TextEdit::get_minimum_size_internal() {
	Painter *painter = get_painter();
	return painter ? painter->get_stylebox_min_size(stylebox(SB_TEXT_EDIT), false) : Size();
}

String TextEdit::get_type() {
	return "TextEdit";
}

TextEdit::TextEdit() {
	// Creates the one empty line that the cursor stands on.
	clear();
	set_focus_mode(FOCUS_ALL);
}

} // namespace GUI
