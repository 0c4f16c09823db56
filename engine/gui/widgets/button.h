#ifndef BUTTON_H
#define BUTTON_H

#include "gui/widgets/base_button.h"

namespace GUI {

// The ordinary push button: a label with an optional icon, check box,
// shortcut text at the right edge and underlined accelerator. It asks the
// skin only for Button keys, so a subclass that only looks different
// (check, menu and option buttons) redirects those keys in its lookups and
// reuses the sizing and drawing. text holds the label without its "&"
// markers; accelerator indexes into it or is -1.
class Button : public BaseButton {
	int icon = -1; // -1: the skin's default icon, if any
	String text;
	int accelerator = -1;
	int shortcut = 0; // key code with modifier bits, 0 for none
	bool shortcut_flag = false; // stored for scripts; nothing reads it
	bool flat = false; // stored for scripts; nothing reads it
	bool transparent_bg = false;
	bool text_over_icon = false;

	void parse_text(const String &p_text);
	bool shows_icon();
	Size checkbox_size();
	void draw_checkbox(Painter *p_painter, int p_x, int p_y, int p_h);

public:
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	Size get_minimum_size_internal() override;
	String get_type() override;

	void set_text(const String &p_text);
	String get_text() const { return text; }
	void set_icon(int p_icon);
	// The own icon, else the skin's default icon, else -1.
	int get_icon();
	bool has_icon() const { return icon >= 0; }
	// Of the icon shown, 0 without one.
	int get_width();
	// The character under the accelerator mark, 0 without one.
	int get_accelerator() const;
	void set_shurtcut(int p_key, bool p_flag);
	void set_flat(bool p_flat) { flat = p_flat; }
	void set_transparent_bg(bool p_transparent) { transparent_bg = p_transparent; }
	bool has_transparent_bg() const { return transparent_bg; }
	void set_text_over_icon(bool p_over) { text_over_icon = p_over; }
	bool has_text_over_icon() const { return text_over_icon; }

	explicit Button(int p_icon);
	explicit Button(const String &p_text = String(), int p_icon = -1);
};

} // namespace GUI

#endif
