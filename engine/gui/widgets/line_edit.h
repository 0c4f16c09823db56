#ifndef LINE_EDIT_H
#define LINE_EDIT_H

#include "gui/base/widget.h"

namespace GUI {

class Painter;

// A single line of text with an insertion cursor, a horizontally scrolled
// view, a selection (mouse or Shift with the arrows), a one-step undo,
// clipboard keys, an optional length limit, read-only and masked modes.
// Invariants: 0 <= cursor_pos <= text length; while selection.active,
// selection.begin < selection.end; after a set_cursor_pos that found a
// painter, the characters from window_pos up to the cursor fit the inner
// width. A masked field never puts its text on the clipboard.
class LineEdit : public Widget {
protected:
	struct Selection {
		int begin = 0;
		int end = 0; // one past the last selected character
		int anchor = 0; // the fixed end of a selection being made
		bool active = false;
		bool dragging = false;
		bool shift_held = false; // Shift was held at the last handled key
	};
	// Layout of the inner area for one widget size.
	struct Metrics {
		int font = 0;
		int x0 = 0; // inner left
		int inner_width = 0;
		int inner_height = 0;
		int y0 = 0; // text top
		int right_limit = 0;
	};

	Size size; // the size last given to resize
	bool editable = true;
	bool masked;
	String undo_text;
	String text;
	int cursor_pos = 0;
	int window_pos = 0; // first visible character
	int max_length = 0; // 0 or less: no limit
	Selection selection;

	Metrics metrics(Painter *p_painter, const Size &p_size);
	int char_width(Painter *p_painter, int p_font, int p_index) const;
	String shown_char(int p_index) const;
	void clear_selection();
	void delete_selected_text();
	void set_cursor_at_pixel_pos(int p_x);
	void draw_field_box(Painter *p_painter, const Size &p_size, const Rect &p_exposed);
	// Draws the visible characters; p_selection may be null.
	void draw_characters(Painter *p_painter, const Size &p_size, const Selection *p_selection);
	void move_cursor(int p_target, bool p_shift);
	// False when p_code needs no editable field.
	bool edit_key(unsigned int p_code);
	bool type_character(unsigned int p_unicode, unsigned int p_scan_code);
	void paste();
	void undo();
	String selected_text() const;

public:
	Signal<Method1<String> > text_changed_signal;
	Signal<Method1<String> > text_enter_signal;
	Signal<Method> lost_focus_signal;
	Signal<Method> non_editable_clicked_signal;

	void resize(const Size &p_size) override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	void focus_leave() override;
	void window_hid() override;
	Size get_minimum_size_internal() override;
	String get_type() override;

	// A text longer than a positive max_length is refused whole and leaves
	// the field empty. No signal.
	void set_text(const String &p_text);
	String get_text() const { return text; }
	void clear();
	void select_all();
	void delete_char();
	void set_cursor_pos(int p_pos);
	int get_cursor_pos() const { return cursor_pos; }
	// Ignored while the limit is negative; the text held is not shortened.
	void set_max_length(int p_length);
	int get_max_length() const { return max_length; }
	// Refused whole when it would pass a positive max_length. No signal.
	void append_at_cursor(const String &p_text);
	void set_editable(bool p_editable) { editable = p_editable; }
	bool is_editable() const { return editable; }
	void set_window_pos(int p_pos) { window_pos = p_pos < 0 ? 0 : p_pos; }
	int get_window_pos() const { return window_pos; }
	bool is_masked() const { return masked; }
	bool has_selection() const { return selection.active; }
	int get_selection_begin() const { return selection.begin; }
	int get_selection_end() const { return selection.end; }

	explicit LineEdit(const String &p_text = String(), bool p_masked = false);
};

} // namespace GUI

#endif
