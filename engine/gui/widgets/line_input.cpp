// key-capture fields
#include "gui/widgets/line_input.h"

#include "gui/base/key_names.h"
#include "gui/base/painter.h"

namespace GUI {

// Turns the next key or mouse button into a named binding, using the inherited text only to show
// the name. Both handlers clear the text, append the name and report it with its code. The left
// button takes two clicks, since the first also serves to pick the field; left_button_presses
// carries that state between events.
bool LineInput::left_button_presses = false;

bool LineInput::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int p_modifier_mask) {
	if (!p_pressed || !has_focus())
		return false;
	// Shift is dropped here, so Shift+A is reported as plain A.
	int code = int(p_scan_code | (unsigned int)(p_modifier_mask & ~KEY_MASK_SHIFT));
	if (editable) {
		clear();
		append_at_cursor(get_code_name(code));
		text_enter_signal.call(text, code);
		left_button_presses = false;
	}
	update();
	return true; // a focused field swallows every key, Tab and Escape too
}

void LineInput::mouse_button(const Point &, int p_button, bool p_pressed, int) {
	if (!p_pressed || !has_focus() || !editable)
		return;
	clear();
	if (p_button == BUTTON_LEFT && !left_button_presses) {
		left_button_presses = true;
		text_enter_signal.call(text, 0); // this click only arms the capture
		return;
	}
	// Reached by any other button at once, or by the left button once armed.
	append_at_cursor(get_mouse_button_name(p_button));
	text_enter_signal.call(text, KEY_MAX + p_button);
	left_button_presses = false;
}

void LineInput::mouse_motion(const Point &, const Point &, int) {
	// Motion that reaches an unfocused field cancels the arming, so the next left click arms
	// again.
	if (!has_focus())
		left_button_presses = false;
}

void LineInput::set_key(int p_code) {
	clear();
	// Reverses the codes that mouse_button reports: KEY_MAX + 1 names button 1, while KEY_MAX
	// itself still counts as a key.
	if (p_code > 0)
		append_at_cursor(p_code <= KEY_MAX ? get_code_name(p_code) : get_mouse_button_name(p_code - KEY_MAX));
	update();
}

void LineInput::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	draw_field_box(painter, p_size, p_exposed);
	draw_characters(painter, p_size, nullptr);
}

String LineInput::get_type() {
	return "LineInput";
}

LineInput::LineInput(const String &p_text, bool p_masked) :
		LineEdit(p_text, p_masked) {}

} // namespace GUI
