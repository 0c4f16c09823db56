// lists of text rows
#include "gui/widgets/list.h"

#include <algorithm>

#include "gui/base/painter.h"
#include "gui/base/timer.h"
#include "gui/base/window.h"
#include "gui/widgets/line_edit.h"
#include "os/keyboard.h"
#include "os/memory.h"

namespace GUI {

namespace {
// Shows rows of text, scrolls them with an optional range, and turns keys and clicks into
// selection, activation or editing in place. In multi mode a cursor moves apart from the selected
// rows; in single mode the arrow keys move the selection itself. scroll is the first row shown:
// set_scroll passes it to the range, and value_changed takes it back. Editing uses a popup window
// with a LineEdit, built by set_in_window and laid over the row by edit_item. Keys that neither
// mode handles feed a type-ahead search, which a timer ends.
const int SEARCH_TIMEOUT_MS = 1500;
const int WHEEL_ROWS = 4;
}

List::Metrics List::metrics() {
	Metrics m;
	Painter *painter = get_painter();
	if (!painter)
		return m;
	m.row_height = painter->get_font_height(font(FONT_LIST)) + constant(C_LIST_SPACING);
	const StyleBox &box = stylebox(SB_LIST_NORMAL);
	m.left = painter->get_stylebox_margin(box, MARGIN_LEFT);
	m.top = painter->get_stylebox_margin(box, MARGIN_TOP);
	m.right = painter->get_stylebox_margin(box, MARGIN_RIGHT);
	m.bottom = painter->get_stylebox_margin(box, MARGIN_BOTTOM);
	// Counts whole rows only: a height of 100 with margins of 4 and 4 and rows of 20 gives 92 / 20
	// = 4. The test keeps a zero row height out of the division.
	if (m.row_height > 0)
		m.visible_rows = (size.y - m.top - m.bottom) / m.row_height;
	return m;
}

void List::range_to_rows() {
	if (get_range())
		get_range()->set_max(items.size());
}

// scroll is stored directly as well, so a list without a range can still scroll.
void List::set_scroll(int p_row) {
	scroll = p_row;
	if (get_range())
		get_range()->set(p_row);
}

// Makes p_row the last visible row: with 4 rows visible from 0, row 6 sets scroll to 3 and rows 3
// to 6 show.
void List::scroll_down_to(int p_row) {
	int visible = metrics().visible_rows;
	if (p_row >= scroll + visible)
		set_scroll(p_row - visible + 1);
}

void List::scroll_up_to(int p_row) {
	if (p_row < scroll)
		set_scroll(p_row);
}

void List::bring_into_view(int p_row) {
	// Down first, then up: with no room for a whole row the first call scrolls one row too far,
	// and the second brings p_row back to the top.
	scroll_down_to(p_row);
	scroll_up_to(p_row);
}

// ---- rows and selection ----

void List::add_string(const String &p_text, int p_pos) {
	// A negative position appends.
	items.insert(p_pos < 0 ? items.size() : p_pos, p_text);
	update();
	range_to_rows();
}

void List::add_sorted_string(const String &p_text) {
	// The position found makes sense only while the rows are already in case-insensitive order;
	// add_string and set_string do not keep that order.
	items.insert(items.upper_bound_nocase(p_text), p_text);
	update();
	range_to_rows();
}

// The match is exact, case included, and the first of several equal rows wins.
int List::find_string_index(const String &p_text) const {
	for (int i = 0; i < items.size(); i++) {
		if (items.get(i)->text == p_text)
			return i;
	}
	return -1;
}

String List::get_string(int p_index) const {
	ListRows::Row *row = items.get(p_index);
	return row ? row->text : String();
}

void List::set_string(int p_index, const String &p_text) {
	if (ListRows::Row *row = items.get(p_index))
		row->text = p_text;
	update();
}

void List::erase(int p_index) {
	if (!items.get(p_index))
		return;
	items.remove(p_index);
	// Keeps the cursor on the same row when an earlier one goes: erasing row 1 moves a cursor at 3
	// to 2. If the cursor's own row goes, it moves to the row before, or stays at 0.
	if (cursor >= p_index && cursor > 0)
		cursor--;
	update();
	range_to_rows();
}

void List::clear() {
	items.clear();
	cursor = 0;
	scroll = 0;
	if (get_range()) {
		get_range()->set(0);
		get_range()->set_max(0);
	}
}

// p_exclusive matters only in multi mode, since single mode always drops the other rows. An index
// without a row still drops them but does not call selected_signal.
void List::select(int p_index, bool p_exclusive) {
	for (int i = 0; i < items.size(); i++) {
		ListRows::Row *row = items.get(i);
		if (i == p_index)
			row->selected = true;
		else if (!multi_mode || p_exclusive)
			row->selected = false;
	}
	if (items.get(p_index))
		selected_signal.call(p_index);
	if (multi_mode)
		selection_changed_signal.call();
	update();
}

// An index of -1 unselects all rows. Unlike select, this calls selection_changed_signal in both
// modes.
void List::unselect(int p_index) {
	for (int i = 0; i < items.size(); i++) {
		if (p_index == -1 || i == p_index)
			items.get(i)->selected = false;
	}
	update();
	selection_changed_signal.call();
}

bool List::is_selected(int p_index) const {
	ListRows::Row *row = items.get(p_index);
	return row && row->selected;
}

int List::get_selected(int p_nth) const {
	for (int i = 0; i < items.size(); i++) {
		// p_nth counts down only on selected rows, because the second test is skipped for the
		// others. With rows 2 and 5 selected, asking for 1 passes over row 2 and returns 5.
		if (items.get(i)->selected && p_nth-- == 0)
			return i;
	}
	return -1;
}

String List::get_selected_string(int p_nth) const {
	return get_string(get_selected(p_nth));
}

int List::get_selection_size() const {
	int selected = 0;
	for (int i = 0; i < items.size(); i++)
		selected += items.get(i)->selected ? 1 : 0;
	return selected;
}

void List::set_cursor_pos(int p_index) {
	if (multi_mode) {
		if (p_index < 0 || p_index >= items.size())
			return;
		cursor = p_index;
		bring_into_view(p_index);
	} else {
		// The index goes on unchecked, so one outside the rows, such as -1, clears the selection.
		select(p_index, false);
	}
	update();
}

void List::set_multi_mode(bool p_multi) {
	multi_mode = p_multi;
	update();
}

void List::set_cursor_hint(bool p_hint) {
	cursor_hint = p_hint;
	update();
}

void List::set_number_min_integers(int p_digits) {
	// A count outside 0 to 32 is ignored and the old one stays.
	if (p_digits >= 0 && p_digits <= 32)
		number_min_integers = p_digits;
}

void List::set_max_string_length(int p_length) {
	if (p_length <= 0)
		return;
	max_string_length = p_length;
	if (editor && editor->get_max_length() >= 0)
		editor->set_max_length(p_length);
}

// The height that would show all rows without scrolling, unlike get_minimum_size_internal, which
// leaves the rows out.
int List::get_min_total_height() {
	Painter *painter = get_painter();
	if (!painter)
		return 0;
	const StyleBox &box = stylebox(SB_LIST_NORMAL);
	int margins = painter->get_stylebox_margin(box, MARGIN_TOP) + painter->get_stylebox_margin(box, MARGIN_BOTTOM);
	return margins + items.size() * metrics().row_height;
}

// ---- range ----

void List::range_ptr_changed() {
	RangeBase *range = get_range();
	range->set_min(0);
	range->set_max(items.size());
	range->set_page(metrics().visible_rows);
	range->set_step(1);
	range->set(scroll);
}

void List::resize(const Size &p_size) {
	RangeOwner::resize(p_size);
	// metrics() reads this field, so it must be set before the page is computed.
	size = p_size;
	if (get_range())
		get_range()->set_page(metrics().visible_rows);
}

void List::value_changed(double p_value) {
	// Only stores the value and does not write to the range, so a change coming from the range is
	// not sent back to it.
	scroll = int(p_value);
	update();
}

// ---- the editor popup ----

void List::build_editor() {
	editor_window = memnew(Window(get_window(), Window::MODE_POPUP, Window::SIZE_NORMAL));
	if (!editor_window)
		return;
	VBC *box = memnew(VBC);
	if (!box)
		return;
	editor_window->set_root_frame(box);
	box->set_stylebox_override(stylebox(SB_LIST_EDITOR_BG));
	editor = memnew(LineEdit);
	if (!editor)
		return;
	box->add_frame(editor, 1);
	// Focus can be given only once add_frame has put the editor into the popup's tree.
	if (editor->get_window() && editor->get_focus_mode() != FOCUS_NONE)
		editor_window->set_focus(editor);
	if (editor->get_max_length() >= 0)
		editor->set_max_length(max_string_length);
}

// Only the window is deleted; the editor sits in its frame tree, so both pointers are dropped
// together.
void List::destroy_editor() {
	if (editor_window)
		memdelete(editor_window); // unlinks itself from the old window
	editor_window = nullptr;
	editor = nullptr;
}

// The timer is removed from the service that created it, remembered in search_timer_service, not
// from whatever get_timer returns now. Without a running timer the call only resets the fields.
void List::stop_search_timer() {
	if (search_timer != INVALID_TIMER_ID && search_timer_service)
		search_timer_service->remove_timer(search_timer);
	search_timer = INVALID_TIMER_ID;
	search_timer_service = nullptr;
}

void List::set_in_window() {
	Window *window = get_window();
	// An editor already built for this window is kept; for another window it is built anew.
	if (editor_window && editor_window->get_parent() == window)
		return;
	destroy_editor();
	if (!window) {
		stop_search_timer(); // the service belongs to the window left
		search_text = String();
		return;
	}
	build_editor();
}

void List::edit_item(int p_index) {
	if (!editor_window || !editor)
		return;
	Metrics m = metrics();
	int width = size.x - m.left - m.right;
	int y = m.top + m.row_height * (p_index - scroll);
	editor_window->set_size(Size(width, m.row_height));
	Point at = get_global_pos() + Point(m.left, y);
	// The popup can come out taller than the row it was sized to. Half the excess is taken off the
	// top to centre it: a height of 26 over a row of 18 moves it up by 4.
	at.y -= (editor_window->get_size().y - m.row_height) / 2;
	editor_window->set_pos(at);
	editor->set_text(get_string(p_index));
	editor_window->show();
	Method1<String> finished;
	finished.set(this, &List::on_edit_finished);
	editor->text_enter_signal.connect(finished);
	editing_index = p_index;
}

void List::on_edit_finished(String p_text) {
	if (!editor_window)
		return;
	if (p_text.length() > max_string_length)
		p_text = p_text.left(max_string_length);
	// The row is updated before item_edited_signal is called, so a listener that reads the list
	// finds the new text.
	set_string(editing_index, p_text);
	editor_window->hide();
	item_edited_signal.call(editing_index, p_text);
}

// ---- input ----

int List::row_at(const Point &p_pos, const Metrics &p_metrics) const {
	int y = p_pos.y - p_metrics.top;
	// Needed because integer division rounds towards zero: 5 pixels above a 20-pixel row would
	// otherwise give row 0.
	if (y < 0 || p_metrics.row_height <= 0)
		return -1; // no rows to hit without a row height
	return y / p_metrics.row_height;
}

void List::mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) {
	if (!p_pressed)
		return;
	RangeBase *range = get_range();
	if (p_button == BUTTON_WHEEL_UP && range)
		range->set(range->get() - WHEEL_ROWS);
	if (p_button == BUTTON_WHEEL_DOWN && range)
		range->set(range->get() + WHEEL_ROWS);
	if (p_button != BUTTON_LEFT)
		return;
	Metrics m = metrics();
	int row = row_at(p_pos, m);
	if (row < 0 || row >= m.visible_rows)
		return;
	int i = row + scroll;
	if (multi_mode && (p_modifier_mask & KEY_MASK_CTRL)) {
		if (is_selected(i))
			unselect(i);
		else
			select(i, false);
	} else if (editable && is_selected(i)) {
		// A plain click on a row that is already selected opens the editor; the first click only
		// selects it.
		edit_item(i);
	} else {
		// Exclusive, so a click without Ctrl drops the other selected rows in multi mode too.
		select(i, true);
	}
	cursor = i;
	if (multi_mode)
		cursor_changed_signal.call(i);
}

void List::mouse_doubleclick(const Point &p_pos, int) {
	Metrics m = metrics();
	int row = row_at(p_pos, m);
	if (row >= 0 && row < m.visible_rows)
		activated_signal.call(scroll + row);
}

void List::mouse_motion(const Point &p_pos, const Point &, int) {
	if (!cursor_hint)
		return;
	int row = row_at(p_pos, metrics());
	// Motion within the same row ends here, which spares a redraw for each small movement.
	if (row < 0 || hint_row == scroll + row)
		return;
	hint_row = scroll + row;
	update();
}

// True means the key is used up; false lets key() pass it on to the type-ahead search. The arrows
// call the cursor signal only when the cursor really moves.
bool List::key_multi(unsigned int p_scan_code, const Metrics &p_metrics) {
	int last = items.size() - 1;
	int half = p_metrics.visible_rows / 2;
	switch (p_scan_code) {
		case KEY_UP:
			if (cursor > 0) {
				cursor--;
				scroll_up_to(cursor);
				cursor_changed_signal.call(cursor);
				update();
			}
			return true;
		case KEY_DOWN:
			if (cursor < last) {
				cursor++;
				scroll_down_to(cursor);
				cursor_changed_signal.call(cursor);
				update();
			}
			return true;
		case KEY_HOME:
			cursor = 0;
			set_scroll(0);
			break;
		case KEY_END:
			cursor = last;
			scroll_down_to(cursor);
			break;
		case KEY_PAGEUP:
			cursor = std::max(cursor - half, 0);
			scroll_up_to(cursor);
			break;
		case KEY_PAGEDOWN:
			cursor = std::min(cursor + p_metrics.visible_rows, last);
			scroll_down_to(cursor);
			break;
		case KEY_RETURN:
			if (editable) {
				edit_item(cursor);
				if (editor)
					editor->select_all();
				return true;
			}
			// With nothing selected, the cursor's row is selected first, so listeners of
			// enter_pressed find a selection.
			if (get_selected(0) < 0)
				select(cursor, false);
			enter_pressed.call();
			activated_signal.call(cursor);
			return true;
		case KEY_SPACE:
			if (is_selected(cursor))
				unselect(cursor);
			else
				select(cursor, false);
			return true;
		default:
			return false;
	}
	update();
	cursor_changed_signal.call(cursor);
	return true;
}

// There is no separate cursor here: each move computes a target from the first selected row and
// select() reports it. With nothing selected s is -1, so Down goes to row 0 and Up does nothing.
bool List::key_single(unsigned int p_scan_code, const Metrics &p_metrics) {
	int last = items.size() - 1;
	int s = get_selected(0);
	int half = p_metrics.visible_rows / 2;
	int target;
	switch (p_scan_code) {
		case KEY_UP:
			if (s <= 0)
				return true;
			target = s - 1;
			scroll_up_to(target);
			break;
		case KEY_DOWN:
			// Also covers an empty list, where s and last are both -1.
			if (s >= last)
				return true;
			target = s + 1;
			scroll_down_to(target);
			break;
		case KEY_HOME:
			target = 0;
			set_scroll(0);
			break;
		case KEY_END:
			target = last;
			scroll_down_to(target);
			break;
		case KEY_PAGEUP:
			target = s < 0 ? 0 : std::max(s - half, 0);
			scroll_up_to(target);
			break;
		case KEY_PAGEDOWN:
			target = std::min(s + p_metrics.visible_rows, last);
			scroll_down_to(target);
			break;
		case KEY_RETURN:
			if (editable) {
				edit_item(s);
				if (editor)
					editor->select_all();
				return true;
			}
			enter_pressed.call();
			activated_signal.call(s);
			return true;
		case KEY_SPACE:
			// Used up without effect, so a space never reaches the type-ahead search in this mode.
			return true;
		default:
			return false;
	}
	select(target, false);
	update();
	return true;
}

void List::search_expired() {
	search_text = String();
	stop_search_timer();
}

// Compares only as many characters as the prefix has: "Banana" starts with "bA".
static bool starts_with_nocase(const String &p_text, const String &p_prefix) {
	if (p_text.length() < p_prefix.length())
		return false;
	return p_text.left(p_prefix.length()).compare_nocase(p_prefix) == 0;
}

// Each key lengthens the prefix and the search starts again from row 0. With "Apple", "Banana" and
// "Blue", b finds row 1 and l then finds row 2; an x after that matches nothing, so the prefix is
// emptied and the next key starts afresh.
void List::incremental_search_key(unsigned int p_unicode) {
	if (p_unicode == 0 || !incremental_search)
		return;
	Timer *timer = get_timer();
	// Tested before the prefix grows, because without a timer it would never expire.
	if (!timer)
		return;
	search_text += CharType(p_unicode);
	int match = -1;
	for (int i = 0; i < items.size() && match < 0; i++) {
		if (starts_with_nocase(items.get(i)->text.strip_edges(), search_text))
			match = i;
	}
	if (match < 0) {
		search_text = String();
		return;
	}
	// Each matching key replaces the running timer, so the timeout counts from the last match.
	stop_search_timer();
	Method expired;
	expired.set(this, &List::search_expired);
	search_timer = timer->create_timer(expired, SEARCH_TIMEOUT_MS);
	search_timer_service = search_timer == INVALID_TIMER_ID ? nullptr : timer;
	// In multi mode a match moves only the cursor and leaves the selected rows alone.
	if (multi_mode)
		cursor = match;
	else
		select(match, false);
	bring_into_view(match);
}

bool List::key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool, int) {
	if (!p_pressed)
		return false;
	Metrics m = metrics();
	if (multi_mode ? key_multi(p_scan_code, m) : key_single(p_scan_code, m))
		return true;
	incremental_search_key(p_unicode);
	return false; // the parents see type-ahead keys too
}

// ---- drawing ----

String List::row_label(int p_index) const {
	String text = get_string(p_index);
	if (number_elements < 0)
		return text;
	// number_elements is the number of the first row, and a negative value turns numbering off.
	// With 1 and at least 3 digits, row 8 is labelled "009". The sum is made in double, so it
	// cannot overflow an int.
	String number = String::num(double(number_elements) + p_index, 0);
	while (number.length() < number_min_integers)
		number = String("0") + number;
	return number + " " + text;
}

void List::draw_row(Painter *p_painter, int p_index, int p_y, const Metrics &p_metrics) {
	int width = size.x - p_metrics.right - p_metrics.left;
	int hmargin = constant(C_LIST_HMARGIN);
	int spacing = constant(C_LIST_SPACING);
	int list_font = font(FONT_LIST);
	int text_width = width - 2 * hmargin;
	// The row height includes the spacing, so half of it goes above the text.
	int ascent = p_painter->get_font_ascent(list_font) + spacing / 2;
	bool selected = is_selected(p_index);
	if (selected)
		p_painter->draw_stylebox(stylebox(SB_LIST_SELECTED), Point(p_metrics.left, p_y), Size(width, p_metrics.row_height));
	Color text_color = color(selected ? COLOR_LIST_FONT_SELECTED : COLOR_LIST_FONT);
	p_painter->draw_text(list_font, Point(p_metrics.left + hmargin, p_y + ascent), row_label(p_index), text_color, text_width);
	// In multi mode the mark shows the keyboard cursor and needs focus; in single mode it shows
	// the row last under the mouse, if hints are on.
	bool marked = multi_mode ? (p_index == cursor && has_focus()) : (cursor_hint && p_index == hint_row);
	if (marked)
		p_painter->draw_stylebox(stylebox(SB_LIST_CURSOR), Point(p_metrics.left + hmargin, p_y + spacing / 2), Size(text_width, p_metrics.row_height - spacing));
}

void List::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	painter->draw_stylebox(stylebox(SB_LIST_NORMAL), Point(), p_size, p_exposed);
	if (has_focus())
		painter->draw_stylebox(stylebox(SB_LIST_FOCUS), Point(), p_size, p_exposed);
	Metrics m = metrics();
	// Stops at the last whole visible row or the last item, whichever comes first.
	for (int i = scroll; i - scroll < m.visible_rows && i < items.size(); i++)
		draw_row(painter, i, m.top + m.row_height * (i - scroll), m);
}

Size List::get_minimum_size_internal() {
	Painter *painter = get_painter();
	return painter ? painter->get_stylebox_min_size(stylebox(SB_LIST_NORMAL), false) : Size();
}

String List::get_type() {
	return "List";
}

List::List() {
	set_focus_mode(FOCUS_ALL);
	if (get_range())
		get_range()->config(0, 0, 0, 1);
}

List::~List() {
	// The timer's callback and the editor's signal both point at this list, so both are cut before
	// it is gone. The disconnect must precede destroy_editor, which deletes the popup and clears
	// the pointer.
	stop_search_timer();
	if (editor)
		editor->text_enter_signal.disconnect_target(this);
	destroy_editor();
}

} // namespace GUI
