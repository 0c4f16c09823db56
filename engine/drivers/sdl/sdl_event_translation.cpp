/*
 * Turns raw SDL input events into engine InputEvents. translate_sdl_event() picks the conversion
 * by event type and fills the matching part of the event; types without a case are turned down.
 * Two pieces of state carry over between calls: the last character key, held by the caller, tells
 * key repeats apart, and the time of the last left press, held here, finds double clicks. Nothing
 * here takes a lock, so calls must not overlap.
 */
#include "drivers/sdl/sdl_event_translation.h"

#include <SDL/SDL.h>

#include "main/input_event.h"
#include "os/keyboard.h"

namespace {

// SDL's key symbol for each engine key code: the codes follow SDL's
// declaration order, so entry i is the symbol SDL declares i-th.
const int sdl_key_symbols[KEY_MAX] = {
	SDLK_UNKNOWN, SDLK_FIRST, SDLK_BACKSPACE, SDLK_TAB, SDLK_CLEAR, SDLK_RETURN, SDLK_PAUSE,
	SDLK_ESCAPE, SDLK_SPACE, SDLK_EXCLAIM, SDLK_QUOTEDBL, SDLK_HASH, SDLK_DOLLAR, SDLK_AMPERSAND,
	SDLK_QUOTE, SDLK_LEFTPAREN, SDLK_RIGHTPAREN, SDLK_ASTERISK, SDLK_PLUS, SDLK_COMMA, SDLK_MINUS,
	SDLK_PERIOD, SDLK_SLASH, SDLK_0, SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7,
	SDLK_8, SDLK_9, SDLK_COLON, SDLK_SEMICOLON, SDLK_LESS, SDLK_EQUALS, SDLK_GREATER,
	SDLK_QUESTION, SDLK_AT, SDLK_LEFTBRACKET, SDLK_BACKSLASH, SDLK_RIGHTBRACKET, SDLK_CARET,
	SDLK_UNDERSCORE, SDLK_BACKQUOTE, SDLK_a, SDLK_b, SDLK_c, SDLK_d, SDLK_e, SDLK_f, SDLK_g,
	SDLK_h, SDLK_i, SDLK_j, SDLK_k, SDLK_l, SDLK_m, SDLK_n, SDLK_o, SDLK_p, SDLK_q, SDLK_r, SDLK_s,
	SDLK_t, SDLK_u, SDLK_v, SDLK_w, SDLK_x, SDLK_y, SDLK_z, SDLK_DELETE, SDLK_WORLD_0,
	SDLK_WORLD_1, SDLK_WORLD_2, SDLK_WORLD_3, SDLK_WORLD_4, SDLK_WORLD_5, SDLK_WORLD_6,
	SDLK_WORLD_7, SDLK_WORLD_8, SDLK_WORLD_9, SDLK_WORLD_10, SDLK_WORLD_11, SDLK_WORLD_12,
	SDLK_WORLD_13, SDLK_WORLD_14, SDLK_WORLD_15, SDLK_WORLD_16, SDLK_WORLD_17, SDLK_WORLD_18,
	SDLK_WORLD_19, SDLK_WORLD_20, SDLK_WORLD_21, SDLK_WORLD_22, SDLK_WORLD_23, SDLK_WORLD_24,
	SDLK_WORLD_25, SDLK_WORLD_26, SDLK_WORLD_27, SDLK_WORLD_28, SDLK_WORLD_29, SDLK_WORLD_30,
	SDLK_WORLD_31, SDLK_WORLD_32, SDLK_WORLD_33, SDLK_WORLD_34, SDLK_WORLD_35, SDLK_WORLD_36,
	SDLK_WORLD_37, SDLK_WORLD_38, SDLK_WORLD_39, SDLK_WORLD_40, SDLK_WORLD_41, SDLK_WORLD_42,
	SDLK_WORLD_43, SDLK_WORLD_44, SDLK_WORLD_45, SDLK_WORLD_46, SDLK_WORLD_47, SDLK_WORLD_48,
	SDLK_WORLD_49, SDLK_WORLD_50, SDLK_WORLD_51, SDLK_WORLD_52, SDLK_WORLD_53, SDLK_WORLD_54,
	SDLK_WORLD_55, SDLK_WORLD_56, SDLK_WORLD_57, SDLK_WORLD_58, SDLK_WORLD_59, SDLK_WORLD_60,
	SDLK_WORLD_61, SDLK_WORLD_62, SDLK_WORLD_63, SDLK_WORLD_64, SDLK_WORLD_65, SDLK_WORLD_66,
	SDLK_WORLD_67, SDLK_WORLD_68, SDLK_WORLD_69, SDLK_WORLD_70, SDLK_WORLD_71, SDLK_WORLD_72,
	SDLK_WORLD_73, SDLK_WORLD_74, SDLK_WORLD_75, SDLK_WORLD_76, SDLK_WORLD_77, SDLK_WORLD_78,
	SDLK_WORLD_79, SDLK_WORLD_80, SDLK_WORLD_81, SDLK_WORLD_82, SDLK_WORLD_83, SDLK_WORLD_84,
	SDLK_WORLD_85, SDLK_WORLD_86, SDLK_WORLD_87, SDLK_WORLD_88, SDLK_WORLD_89, SDLK_WORLD_90,
	SDLK_WORLD_91, SDLK_WORLD_92, SDLK_WORLD_93, SDLK_WORLD_94, SDLK_WORLD_95, SDLK_KP0, SDLK_KP1,
	SDLK_KP2, SDLK_KP3, SDLK_KP4, SDLK_KP5, SDLK_KP6, SDLK_KP7, SDLK_KP8, SDLK_KP9, SDLK_KP_PERIOD,
	SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY, SDLK_KP_MINUS, SDLK_KP_PLUS, SDLK_KP_ENTER, SDLK_KP_EQUALS,
	SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_INSERT, SDLK_HOME, SDLK_END, SDLK_PAGEUP,
	SDLK_PAGEDOWN, SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9,
	SDLK_F10, SDLK_F11, SDLK_F12, SDLK_F13, SDLK_F14, SDLK_F15, SDLK_NUMLOCK, SDLK_CAPSLOCK,
	SDLK_SCROLLOCK, SDLK_RSHIFT, SDLK_LSHIFT, SDLK_RCTRL, SDLK_LCTRL, SDLK_RALT, SDLK_LALT,
	SDLK_RMETA, SDLK_LMETA, SDLK_LSUPER, SDLK_RSUPER, SDLK_MODE, SDLK_COMPOSE, SDLK_HELP,
	SDLK_PRINT, SDLK_SYSREQ, SDLK_BREAK, SDLK_MENU, SDLK_POWER, SDLK_EURO, SDLK_UNDO,
};

// JOY_LIVE_RANGE is what one half of an axis has left past the dead zone: 32768 - 12288 = 20480.
enum {
	DOUBLECLICK_MSEC = 250,
	JOY_DEAD_ZONE = 12288,
	JOY_LIVE_RANGE = 32768 - JOY_DEAD_ZONE,
};

// Symbol 0 is declared twice (unknown and first); the later declaration wins.
int find_key_code(int p_sym) {
	// Searching from the end makes symbol 0 give code 1, the SDLK_FIRST entry, rather than code 0.
	for (int i = KEY_MAX - 1; i >= 0; i--) {
		if (sdl_key_symbols[i] == p_sym)
			return i;
	}
	return -1;
}

// Each KMOD mask covers both the left and the right key, so either one sets the flag.
InputModifierStatus modifiers_from(int p_mod) {
	InputModifierStatus mod;
	mod.shift = p_mod & KMOD_SHIFT;
	mod.alt = p_mod & KMOD_ALT;
	mod.control = p_mod & KMOD_CTRL;
	mod.meta = p_mod & KMOD_META;
	return mod;
}

void translate_key(const SDL_KeyboardEvent &p_key, int &r_last_key_pressed, InputEventKey &r_key) {
	r_key.mod = modifiers_from(p_key.keysym.mod);
	int code = find_key_code(p_key.keysym.sym);
	// A symbol outside the table leaves only the modifiers filled and the echo state as it was;
	// translate_sdl_event() still answers true.
	if (code < 0)
		return;
	if (p_key.type == SDL_KEYUP) {
		// The release of any key ends a repeat, so the next press counts as a fresh one.
		r_last_key_pressed = -1;
	} else if (p_key.keysym.unicode) {
		// A character key pressed again with nothing released in between:
		// how key repeat reaches us, so text input can tell repeats apart.
		r_key.echo = r_last_key_pressed == code;
		// Stored after the comparison above, which needs the previous key. From -1, the presses A,
		// A, B, A give echo false, true, false, false. Keys without a character skip this branch
		// and leave the state alone.
		r_last_key_pressed = code;
	}
	r_key.scancode = code;
	r_key.unicode = p_key.keysym.unicode;
	r_key.pressed = p_key.state == SDL_PRESSED;
}

// A fast mouse queues many motions per frame: they become one event with the
// last position and the summed movement.
void translate_motion(const SDL_MouseMotionEvent &p_motion, InputEventMouseMotion &r_motion) {
	SDL_MouseMotionEvent last = p_motion;
	Sint16 relative_x = p_motion.xrel;
	Sint16 relative_y = p_motion.yrel;
	SDL_Event queued;
	// Takes one event at a time until none is left or SDL reports an error; the mask leaves other
	// kinds of event in the queue. Horizontal movements of 3, 5 and -2 come out as one motion of 6
	// at the third position.
	while (SDL_PeepEvents(&queued, 1, SDL_GETEVENT, SDL_MOUSEMOTIONMASK) > 0) {
		last = queued.motion;
		relative_x += last.xrel;
		relative_y += last.yrel;
	}
	// SDL's mouse events carry no modifiers, so the keyboard state at the time of translation is
	// used.
	r_motion.mod = modifiers_from(SDL_GetModState());
	r_motion.x = last.x;
	r_motion.y = last.y;
	r_motion.button_mask = last.state;
	r_motion.relative_x = relative_x;
	r_motion.relative_y = relative_y;
}

SDLEventClock event_clock = SDL_GetTicks;

// The time of the previous left press is one for the whole process, like
// the mouse it stands for.
bool left_pressed_before = false;
Uint32 last_left_press_msec = 0;

bool is_doubleclick() {
	Uint32 now = event_clock();
	// The flag keeps the very first press from pairing with the initial time of 0. The unsigned
	// difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. Each press
	// becomes the new reference, so left presses at 1000, 1200 and 1400 answer false, true, true.
	bool doubleclick = left_pressed_before && now - last_left_press_msec < DOUBLECLICK_MSEC;
	left_pressed_before = true;
	last_left_press_msec = now;
	return doubleclick;
}

void translate_button(const SDL_MouseButtonEvent &p_button, InputEventMouseButton &r_button) {
	r_button.pressed = p_button.type == SDL_MOUSEBUTTONDOWN;
	// Releases and other buttons never reach is_doubleclick(), so they neither count as a click
	// nor move the reference time.
	if (r_button.pressed && p_button.button == SDL_BUTTON_LEFT)
		r_button.doubleclick = is_doubleclick();
	r_button.mod = modifiers_from(SDL_GetModState());
	r_button.button_index = p_button.button;
	r_button.x = p_button.x;
	r_button.y = p_button.y;
}

// Values inside the dead zone read 0; the rest of each half maps linearly
// onto JOY_AXIS_MAX steps, truncated toward zero.
Sint32 scale_axis(int p_value) {
	if (p_value < JOY_DEAD_ZONE && p_value > -JOY_DEAD_ZONE)
		return 0;
	// Taking the dead zone off first lets the output start from 0 at its edge instead of jumping.
	// 22528 leaves 10240 of 20480, half of JOY_AXIS_MAX; -32768 reaches the full negative value,
	// while 32767 ends just short of the positive one.
	int live = p_value > 0 ? p_value - JOY_DEAD_ZONE : p_value + JOY_DEAD_ZONE;
	return Sint32(live / double(JOY_LIVE_RANGE) * double(JOY_AXIS_MAX));
}

} // namespace

void set_sdl_event_clock(SDLEventClock p_clock) {
	event_clock = p_clock ? p_clock : SDL_GetTicks;
}

bool translate_sdl_event(const SDL_Event &p_event, int &r_last_key_pressed, InputEvent &r_event) {
	switch (p_event.type) {
		case SDL_KEYDOWN:
		case SDL_KEYUP:
			r_event.type = InputEvent::KEY;
			translate_key(p_event.key, r_last_key_pressed, r_event.key);
			return true;
		case SDL_MOUSEMOTION:
			r_event.type = InputEvent::MOUSE_MOTION;
			translate_motion(p_event.motion, r_event.mouse_motion);
			return true;
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
			r_event.type = InputEvent::MOUSE_BUTTON;
			translate_button(p_event.button, r_event.mouse_button);
			return true;
		case SDL_JOYAXISMOTION:
			r_event.type = InputEvent::JOYSTICK_MOTION;
			r_event.joy_motion.axis = p_event.jaxis.axis;
			r_event.joy_motion.axis_value = scale_axis(p_event.jaxis.value);
			return true;
		case SDL_JOYBUTTONDOWN:
		case SDL_JOYBUTTONUP:
			r_event.type = InputEvent::JOYSTICK_BUTTON;
			r_event.joy_button.button_index = p_event.jbutton.button;
			r_event.joy_button.pressed = p_event.type == SDL_JOYBUTTONDOWN;
			return true;
		default:
			// r_event has not been touched here, so the caller has nothing to deliver.
			return false;
	}
}
