// engine input events fed to a GUI root window
#include "gui/gui_event_translator.h"

#include "gui/base/life_watch.h"
#include "gui/base/window.h"
#include "main/input_event.h"
#include "os/keyboard.h"

// Feeds engine input to a GUI window by unpacking each event into plain arguments. push_event
// picks the window call by event type, and get_modifier_mask turns the modifier flags into one
// mask for keys and buttons. Shift and control together, for example, give KEY_MASK_SHIFT |
// KEY_MASK_CTRL.
int GUI_EventTranslator::get_modifier_mask(const InputModifierStatus &p_mod) {
	int mask = 0;
	if (p_mod.shift)
		mask |= KEY_MASK_SHIFT;
	if (p_mod.alt)
		mask |= KEY_MASK_ALT;
	if (p_mod.control)
		mask |= KEY_MASK_CTRL;
	if (p_mod.meta)
		mask |= KEY_MASK_META;
	return mask;
}

void GUI_EventTranslator::push_event(const InputEvent &p_event) {
	if (!window)
		return; // destroyed while borrowed
	switch (p_event.type) {
		case InputEvent::KEY: {
			const InputEventKey &k = p_event.key;
			window->key(k.unicode, k.scancode, k.pressed, k.echo, get_modifier_mask(k.mod));
		} break;
		case InputEvent::MOUSE_MOTION: {
			const InputEventMouseMotion &m = p_event.mouse_motion;
			window->mouse_motion(GUI::Point(m.x, m.y), GUI::Point(m.relative_x, m.relative_y), m.button_mask);
		} break;
		case InputEvent::MOUSE_BUTTON: {
			const InputEventMouseButton &b = p_event.mouse_button;
			int mask = get_modifier_mask(b.mod);
			GUI::LifeWatch watch(window.get()); // a click handler may delete the window
			window->mouse_button(GUI::Point(b.x, b.y), b.button_index, b.pressed, mask);
			// The flagged event still goes through mouse_button first; the watch then decides
			// whether there is a window left for the double click.
			if (b.doubleclick && watch.alive())
				window->mouse_doubleclick(GUI::Point(b.x, b.y), mask);
		} break;
		default:
			break;
	}
}
