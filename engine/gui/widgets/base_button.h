#ifndef BASE_BUTTON_H
#define BASE_BUTTON_H

#include "gui/base/widget.h"

namespace GUI {

// The press, hover and toggle state machine every clickable button shares.
// A mouse click (press and release inside) or a Space or Return key release
// completes one press, reported through the hooks and then the signals;
// subclasses draw by get_draw_mode. press_attempt runs from a press on the
// button to its release or the loss of focus; pressing_inside matters only
// while it is set.
class BaseButton : public Widget {
	bool toggle_mode = false;
	bool checked = false;
	bool hover = false;
	bool press_attempt = false;
	bool pressing_inside = false;
	bool disabled = false;

	void complete_press();

public:
	enum DrawMode {
		DRAW_NORMAL = 0,
		DRAW_PRESSED = 1,
		DRAW_HOVER = 2,
		DRAW_DISABLED = 3
	};

	Signal<Method> pressed_signal;
	Signal<Method1<bool> > toggled_signal;
	Signal<Method1<bool> > hover_signal;

	// Hooks, called before the matching signal.
	virtual void pressed() {}
	virtual void toggled(bool) {}

	void mouse_button(const Point &p_pos, int p_button, bool p_pressed, int p_modifier_mask) override;
	bool key(unsigned int p_unicode, unsigned int p_scan_code, bool p_pressed, bool p_repeat, int p_modifier_mask) override;
	void mouse_enter() override;
	void mouse_leave() override;
	void focus_leave() override;
	String get_type() override;

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }
	void set_toggle_mode(bool p_toggle_mode) { toggle_mode = p_toggle_mode; }
	bool is_toggle_mode() const { return toggle_mode; }
	bool is_pressed() const { return checked; }
	// Only in toggle mode; no hook, no signal.
	void set_pressed(bool p_pressed);
	// What a release would leave, while a press is in progress.
	int get_draw_mode() const;

	BaseButton();
};

} // namespace GUI

#endif
