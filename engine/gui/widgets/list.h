#ifndef GUI_LIST_H
#define GUI_LIST_H

#include "gui/base/range_owner.h"
#include "gui/containers/box_container.h"
#include "gui/widgets/list_rows.h"

namespace GUI {

class LineEdit;
class Timer;

// The root of a List's editor popup; no behaviour of its own.
class VBC : public VBoxContainer {};

// Rows of text viewed through a range counting rows (its value is the
// first row shown). Single or multiple selection, a keyboard cursor in
// multi mode, a hover hint, row numbers, sorted insertion, type-ahead and
// in-place editing in a popup window. The popup exists exactly while the
// List is in a window, as a child of that window: it is built when the
// List gets a window and deleted when the List leaves it, so no window
// ever frees it behind the List's back. The type-ahead timer lives on the
// root's timer service and is removed with the window or the List.
class List : public RangeOwner {
	int cursor = 0; // keyboard cursor (multi mode); the last clicked row
	int scroll = 0; // first visible row
	ListRows items;
	bool multi_mode = false;
	Size size; // the size last given to resize
	bool editable = false;
	bool cursor_hint = false;
	int hint_row = -1;
	int number_elements = -1; // first row number; negative: none
	int number_min_integers = 0;
	int max_string_length = 128;
	Window *editor_window = nullptr; // a child of the List's window
	LineEdit *editor = nullptr; // in editor_window
	int editing_index = 0;
	bool incremental_search = true;
	int search_timer = INVALID_TIMER_ID;
	Timer *search_timer_service = nullptr; // the service search_timer runs on
	String search_text;

	struct Metrics {
		int row_height = 0; // 0 without painter
		int left = 0, top = 0, right = 0, bottom = 0;
		int visible_rows = 0;
	};
	Metrics metrics();
	void range_to_rows();
	void set_scroll(int p_row);
	void scroll_down_to(int p_row);
	void scroll_up_to(int p_row);
	void bring_into_view(int p_row);
	void build_editor();
	void destroy_editor();
	void edit_item(int p_index);
	void on_edit_finished(String p_text);
	int row_at(const Point &p_pos, const Metrics &p_metrics) const;
	bool key_multi(unsigned int p_scan_code, const Metrics &p_metrics);
	bool key_single(unsigned int p_scan_code, const Metrics &p_metrics);
	void incremental_search_key(unsigned int p_unicode);
	void stop_search_timer();
	void search_expired();
	String row_label(int p_index) const;
	void draw_row(Painter *p_painter, int p_index, int p_y, const Metrics &p_metrics);

public:
	Signal<Method1<int> > cursor_changed_signal;
	Signal<Method1<int> > selected_signal;
	Signal<Method1<int> > activated_signal;
	Signal<Method2<int, String> > item_edited_signal;
	Signal<Method> selection_changed_signal;
	Signal<Method> enter_pressed;

	void set_in_window() override;
	void resize(const Size &p_size) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_doubleclick(const Point &p_pos, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	String get_type() override;
	Size get_minimum_size_internal() override;
	void value_changed(double p_value) override;
	void range_ptr_changed() override;

	void add_string(const String &p_text, int p_pos = -1);
	// After every row that sorts equal, letters compared without case.
	void add_sorted_string(const String &p_text);
	int find_string_index(const String &p_text) const;
	String get_string(int p_index) const;
	void set_string(int p_index, const String &p_text);
	void erase(int p_index);
	void clear();
	int get_size() const { return items.size(); }
	void select(int p_index, bool p_exclusive = false);
	// -1 deselects every row.
	void unselect(int p_index);
	bool is_selected(int p_index) const;
	int get_selected(int p_nth = 0) const;
	String get_selected_string(int p_nth = 0) const;
	int get_selection_size() const;
	void set_cursor_pos(int p_index);
	int get_cursor_pos() const { return cursor; }
	int get_scroll() const { return scroll; }
	void set_multi_mode(bool p_multi);
	void set_cursor_hint(bool p_hint);
	void set_editable(bool p_editable) { editable = p_editable; }
	void set_number_elements(int p_first) { number_elements = p_first; }
	void set_incremental_search(bool p_enabled) { incremental_search = p_enabled; }
	// 0 to 32; other values are ignored.
	void set_number_min_integers(int p_digits);
	// Values above 0; others are ignored.
	void set_max_string_length(int p_length);
	int get_max_string_length() const { return max_string_length; }
	int get_min_total_height();
	Window *get_editor_window() const { return editor_window; }
	LineEdit *get_editor() const { return editor; }

	List();
	~List() override;
};

} // namespace GUI

#endif
