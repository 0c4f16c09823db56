// press, hover and toggle state of buttons
#include "gui/widgets/base_button.h"

#include "gui/base/life_watch.h"
#include "os/keyboard.h"

namespace GUI {

// A hook or slot may delete the button (a close button that deletes its
// dialog): the press then ends where it was deleted.
void BaseButton::complete_press() {
	LifeWatch watch(this);
	press_attempt = false;
	if (toggle_mode)
		checked = !checked;
	pressed();
	if (!watch.alive())
		return;
	pressed_signal.call();
	if (!watch.alive())
		return;
	if (toggle_mode) {
		toggled(checked); // a group reached through pressed_signal may have changed it
		if (!watch.alive())
			return;
		toggled_signal.call(checked);
		if (!watch.alive())
			return;
	}
	press_attempt = false;
	update();
}

void BaseButton::mouse_button(const Point &, int p_button, bool p_pressed, int) {
	if (disabled || p_button != BUTTON_LEFT)
		return;
	if (p_pressed) {
		press_attempt = true;
		pressing_inside = true;
		update();
	} else if (press_attempt && pressing_inside) {
		complete_press();
	} else {
		press_attempt = false;
		update();
	}
}

bool BaseButton::key(unsigned int, unsigned int p_scan_code, bool p_pressed, bool, int) {
	if (disabled || (p_scan_code != KEY_SPACE && p_scan_code != KEY_RETURN))
		return false;
	if (p_pressed) {
		press_attempt = true;
		update();
	} else if (press_attempt) {
		complete_press();
	} else {
		update();
	}
	return true;
}

void BaseButton::mouse_enter() {
	if (press_attempt)
		pressing_inside = true;
	hover = true;
	update();
	hover_signal.call(true);
}

void BaseButton::mouse_leave() {
	if (press_attempt)
		pressing_inside = false;
	hover = false;
	update();
	hover_signal.call(false);
}

void BaseButton::focus_leave() {
	press_attempt = false;
}

String BaseButton::get_type() {
	return "Base Button";
}

void BaseButton::set_pressed(bool p_pressed) {
	if (!toggle_mode)
		return;
	checked = p_pressed;
	update();
}

int BaseButton::get_draw_mode() const {
	if (disabled)
		return DRAW_DISABLED;
	if (!press_attempt) {
		if (hover && !checked)
			return DRAW_HOVER;
		return checked ? DRAW_PRESSED : DRAW_NORMAL;
	}
	// Inside, the press shows the state a release would give.
	bool shows_checked = checked != pressing_inside;
	return shows_checked ? DRAW_PRESSED : DRAW_NORMAL;
}

BaseButton::BaseButton() {
	set_focus_mode(FOCUS_ALL);
}

} // namespace GUI
