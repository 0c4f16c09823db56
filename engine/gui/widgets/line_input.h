#ifndef LINE_INPUT_H
#define LINE_INPUT_H

#include "gui/widgets/line_edit.h"

namespace GUI {

// A field that captures an input binding: while focused, a key press (with
// Ctrl, Alt and Meta, never Shift) or a mouse click replaces its text with
// the binding's name and reports the name with a code: the key code with
// its modifier bits, or KEY_MAX + button for a mouse button, 0 for the
// arming left click. It has no selection and no editing keys.
class LineInput : public LineEdit {
public:
	// One for all fields: a left click armed the capture of the left button.
	static bool left_button_presses;

	// Hides the LineEdit signal: a capture reports its name and code.
	Signal<Method2<String, int> > text_enter_signal;

	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	void mouse_motion(const Point &p_pos, const Point &p_relative, int p_button_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	String get_type() override;

	// Shows the name of p_code without a signal; 0 or less shows nothing.
	void set_key(int p_code);

	explicit LineInput(const String &p_text = String(), bool p_masked = false);
};

} // namespace GUI

#endif
