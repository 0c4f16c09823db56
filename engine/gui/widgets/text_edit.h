#ifndef TEXT_EDIT_H
#define TEXT_EDIT_H

#include "gui/base/range_owner.h"
#include "types/vector.h"

namespace GUI {

// Multi-line text: a list of lines without their breaks, a cursor with a
// remembered pixel column for vertical moves, a selection, a one-step undo
// of the whole text, word wrap while typing and a character limit (line
// breaks count one each). Its range counts lines and its value is the first
// line shown. Invariants: lines is never empty; after every set_row or
// set_col the cursor names an existing line and a column from 0 to that
// line's length.
class TextEdit : public RangeOwner {
	struct Selection {
		int from_col = 0;
		int from_line = 0;
		int to_col = 0; // the end is exclusive
		int to_line = 0;
		bool active = false;
		bool selecting = false; // being made with the left button
		bool shift_held = false; // Shift was held at the last handled key
	};
	struct Metrics {
		int font = 0;
		int line_height = 0; // 0 without painter
		int left = 0, top = 0, right = 0;
		int inner_width = 0;
		int visible_lines = 0;
	};

	int preferred_x = 0; // pixel column kept across vertical moves
	int cursor_col = 0;
	int cursor_row = 0;
	int h_scroll = 0; // pixels
	int v_scroll = 0; // first visible line
	Selection selection;
	int max_chars = 0; // 0 or less: no limit
	bool readonly = false;
	Size size; // the size last given to resize
	Vector<String> lines;
	Vector<String> undo_lines;
	bool setting_row = false; // set_row is running
	bool wrap = false;
	bool view_deferred = false; // a multi-line insertion adjusts the view once, at its end

	// Defers view adjustments for its scope, also when a slot throws.
	struct DeferredView {
		bool &flag;
		bool was;
		explicit DeferredView(bool &p_flag) :
				flag(p_flag), was(p_flag) { flag = true; }
		~DeferredView() { flag = was; }
	};

	static void copy_lines(const Vector<String> &p_from, Vector<String> &r_to);
	Metrics metrics();
	String &current_line() { return lines[cursor_row]; }
	int get_char_count() const;
	int x_at_column(const String &p_line, int p_col);
	int column_at_x(const String &p_line, int p_x);
	int get_visible_lines() { return metrics().visible_lines; }
	void adjust_view_to_cursor();
	void clear_selection();
	void normalize_selection();
	void wrap_before_insert(const String &p_text);
	void insert_text_at_cursor(String p_text);
	void insert_lines_at_cursor(const Vector<String> &p_pieces);
	void insert_lines_wrapping(const Vector<String> &p_pieces);
	void insert_new_line();
	void backspace_at_cursor();
	void delete_at_cursor();
	void delete_selected_text();
	bool position_at(const Point &p_pos, int &r_col, int &r_row);
	bool edit_key(unsigned int p_code);
	bool move_key(unsigned int p_code, bool p_shift);
	void paste();
	void undo();
	bool is_selected(int p_col, int p_line) const;
	void draw_line(Painter *p_painter, int p_line, int p_y, const Metrics &p_metrics);

public:
	Signal<Method> text_changed_signal;

	void resize(const Size &p_size) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	Size get_minimum_size_internal() override;
	void value_changed(double p_value) override;
	String get_type() override;

	void set_text(const String &p_text);
	// Every line followed by "\n"; with an active selection only the
	// selected part of each line it touches.
	String get_text() const;
	String get_line(int p_line) const;
	int get_line_count() const { return lines.size(); }
	void clear();
	// Line breaks in p_text make new lines; every "\r" is dropped.
	void append_at_cursor(const String &p_text, bool p_save_undo = true);
	void set_col(int p_col);
	int get_col() const { return cursor_col; }
	void set_row(int p_row);
	int get_row() const { return cursor_row; }
	void set_readonly(bool p_readonly) { readonly = p_readonly; }
	void set_max_chars(int p_max) { max_chars = p_max; }
	void set_wrap(bool p_wrap) { wrap = p_wrap; }
	int get_h_scroll() const { return h_scroll; }
	int get_v_scroll() const { return v_scroll; }
	bool has_selection() const { return selection.active; }
	// Kept for scripts; they do nothing.
	void delete_char() {}
	void delete_line() {}
	void select_all() {}
	void set_line_spacing(int) {}
	int get_line_spacing() const { return 0; }

	TextEdit();
};

} // namespace GUI

#endif
