#ifndef INPUT_EVENT_H
#define INPUT_EVENT_H

#include "types/typedefs.h"

// The engine's one input event: the platform driver fills it from its own
// events, main loops and the GUI consume it, scripts read and build it. Every
// part is a plain value whose fields start at zero or false.

struct InputModifierStatus {
	bool shift = false;
	bool alt = false;
	bool control = false;
	bool meta = false;

	// Meta does not take part: bindings made with and without it match.
	bool operator==(const InputModifierStatus &p_other) const {
		return shift == p_other.shift && alt == p_other.alt && control == p_other.control;
	}
};

struct InputEventKey {
	InputModifierStatus mod;
	bool pressed = false; // a press or one of its repeats
	Uint16 scancode = 0; // engine key code (KEY_*), not a hardware scan code
	Uint16 unicode = 0; // character produced; 0 for none and for releases
	bool echo = false; // repeats the previous press of the same key
};

struct InputEventMouse {
	InputModifierStatus mod;
	Sint32 pointer_index = 0;
	Sint16 x = 0, y = 0; // window pixels
	Sint16 global_x = 0, global_y = 0; // desktop pixels
};

struct InputEventMouseButton : public InputEventMouse {
	Uint8 button_index = 0; // 1 left, 2 middle, 3 right, 4 and 5 the wheel
	bool pressed = false;
	bool doubleclick = false;
};

struct InputEventMouseMotion : public InputEventMouse {
	Uint8 button_mask = 0; // bit (button_index - 1) per held button
	Sint16 relative_x = 0, relative_y = 0; // since the previous motion event
};

enum {
	JOY_AXIS_MAX = 1024
};

struct InputEventJoystickMotion {
	Uint8 axis = 0;
	Sint32 axis_value = 0; // -JOY_AXIS_MAX to JOY_AXIS_MAX - 1
};

struct InputEventJoystickButton {
	Uint8 button_index = 0;
	bool pressed = false;
};

// The parts are separate members, not overlaid: a copy carries all of them,
// and only the one that type names is meaningful.
struct InputEvent {
	enum Type {
		NONE,
		KEY,
		MOUSE_MOTION,
		MOUSE_BUTTON,
		JOYSTICK_MOTION,
		JOYSTICK_BUTTON,
		MESSAGE // no payload of its own
	};

	Sint32 type = NONE;
	Sint32 device_index = 0;
	InputEventMouseMotion mouse_motion;
	InputEventMouseButton mouse_button;
	InputEventJoystickMotion joy_motion;
	InputEventJoystickButton joy_button;
	InputEventKey key;
};

#endif
