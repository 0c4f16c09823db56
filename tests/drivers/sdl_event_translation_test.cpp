/*
 * Checks how translate_sdl_event turns single SDL events into engine InputEvents, mostly from
 * tables of inputs and expected results. Small builders make zeroed SDL events, and the fixture's
 * translate() hands them over together with last_key_pressed, the state that carries key echo from
 * one call to the next. SDL's modifier state, the event clock and SDL's queue outlive a single
 * test, so the code that changes them also resets, replaces or drains them. Hand-made events need
 * no window; the merging of queued mouse motions does need SDL's video, so it has its own fixture,
 * skipped without a display.
 */
#include "engine_test.h"

#include <cstring>
#include <string>
#include <vector>

#include <SDL/SDL.h>

#include "drivers/sdl/sdl_event_translation.h"
#include "drivers/sdl_display_test_support.h"
#include "main/input_event.h"
#include "os/keyboard.h"

namespace {

SDL_Event blank_event(Uint8 p_type) {
	SDL_Event event;
	// SDL_Event is a union, so clearing all of it gives the fields a builder leaves alone a known
	// zero. The type has to be set afterwards, or this would wipe it.
	std::memset(&event, 0, sizeof(event));
	event.type = p_type;
	return event;
}

// Symbol and modifiers come in as int and are cast here, so a test can pass a number that has no
// SDLKey name, such as 297, or several KMOD_ flags joined with |.
SDL_Event key_event(Uint8 p_type, int p_sym, Uint16 p_unicode = 0, int p_mod = KMOD_NONE) {
	SDL_Event event = blank_event(p_type);
	event.key.state = p_type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
	event.key.keysym.sym = SDLKey(p_sym);
	event.key.keysym.unicode = p_unicode;
	event.key.keysym.mod = SDLMod(p_mod);
	return event;
}

SDL_Event button_event(Uint8 p_type, Uint8 p_button, Uint16 p_x = 0, Uint16 p_y = 0) {
	SDL_Event event = blank_event(p_type);
	event.button.button = p_button;
	event.button.state = p_type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
	event.button.x = p_x;
	event.button.y = p_y;
	return event;
}

// p_x and p_y are the pointer's position, p_xrel and p_yrel the step that led there. Nothing ties
// the two together here, so a caller has to keep them consistent. p_state is a mask of held
// buttons, not a button number.
SDL_Event motion_event(Uint16 p_x, Uint16 p_y, Sint16 p_xrel, Sint16 p_yrel, Uint8 p_state = 0) {
	SDL_Event event = blank_event(SDL_MOUSEMOTION);
	event.motion.x = p_x;
	event.motion.y = p_y;
	event.motion.xrel = p_xrel;
	event.motion.yrel = p_yrel;
	event.motion.state = p_state;
	return event;
}

class SDLEventTranslation : public EngineTest {
protected:
	// Handed to every translation, which both reads and updates it: a press is an echo when it
	// repeats the key remembered here. -1 means no key is held.
	int last_key_pressed = -1;

	void SetUp() override {
		EngineTest::SetUp();
		init_sdl_once();
		// The modifier state belongs to SDL, not to the fixture, so it is cleared before and after
		// each test; a leftover shift would show up in the mouse events of the next one.
		SDL_SetModState(KMOD_NONE);
	}

	void TearDown() override {
		SDL_SetModState(KMOD_NONE);
		EngineTest::TearDown();
	}

	// Translates an event that must be accepted. The check is an EXPECT because a fatal ASSERT
	// cannot be used in a function that returns a value; after a failure the test goes on with
	// whatever the event holds.
	InputEvent translate(const SDL_Event &p_event) {
		InputEvent event;
		EXPECT_TRUE(translate_sdl_event(p_event, last_key_pressed, event));
		return event;
	}
};

TEST_F(SDLEventTranslation, KeySymbolsBecomeEngineKeyCodes) {
	struct Case {
		int sym;
		int code;
	} cases[] = {
		// Symbol 0 is both unknown and first: the later code wins.
		{ SDLK_FIRST, KEY_FIRST },
		{ SDLK_BACKSPACE, KEY_BACKSPACE },
		{ SDLK_0, KEY_0 },
		{ SDLK_a, KEY_a },
		{ SDLK_m, KEY_m },
		{ SDLK_z, KEY_z },
		{ SDLK_DELETE, KEY_DELETE },
		{ SDLK_WORLD_0, KEY_WORLD_0 },
		{ SDLK_WORLD_95, KEY_WORLD_95 },
		{ SDLK_KP0, KEY_KP0 },
		{ SDLK_KP_EQUALS, KEY_KP_EQUALS },
		{ SDLK_UP, KEY_UP },
		{ SDLK_F15, KEY_F15 },
		{ SDLK_NUMLOCK, KEY_NUMLOCK },
		{ SDLK_UNDO, KEY_UNDO },
	};
	for (const Case &c : cases) {
		last_key_pressed = -1;
		// Every symbol is sent with the same character 'x', which shows that unicode is taken from
		// the event and not worked out from the symbol.
		InputEvent event = translate(key_event(SDL_KEYDOWN, c.sym, 'x'));
		EXPECT_EQ(event.type, InputEvent::KEY) << c.sym;
		EXPECT_EQ(event.key.scancode, c.code) << c.sym;
		EXPECT_TRUE(event.key.pressed) << c.sym;
		EXPECT_EQ(event.key.unicode, 'x') << c.sym;
		EXPECT_FALSE(event.key.echo) << c.sym;
	}
	EXPECT_EQ(translate(key_event(SDL_KEYUP, SDLK_a)).key.pressed, false);
	expect_no_reports();
}

TEST_F(SDLEventTranslation, UnknownSymbolKeepsOnlyTheModifiers) {
	// A remembered key is put in place first, to show that neither the press nor the release of an
	// unmapped symbol disturbs it. A mapped key's release would clear it.
	last_key_pressed = KEY_a;
	InputEvent event = translate(key_event(SDL_KEYDOWN, 297, 'q', KMOD_LCTRL));
	EXPECT_EQ(event.type, InputEvent::KEY);
	EXPECT_EQ(event.key.scancode, KEY_UNKNOWN);
	EXPECT_FALSE(event.key.pressed);
	EXPECT_EQ(event.key.unicode, 0);
	EXPECT_TRUE(event.key.mod.control);
	EXPECT_EQ(last_key_pressed, KEY_a);
	translate(key_event(SDL_KEYUP, 297));
	EXPECT_EQ(last_key_pressed, KEY_a);
}

TEST_F(SDLEventTranslation, ModifierBits) {
	struct Case {
		int mod;
		bool shift, alt, control, meta;
	} cases[] = {
		{ KMOD_NONE, false, false, false, false },
		{ KMOD_LSHIFT, true, false, false, false },
		{ KMOD_RSHIFT, true, false, false, false },
		{ KMOD_LALT | KMOD_RCTRL, false, true, true, false },
		{ KMOD_RALT | KMOD_LCTRL | KMOD_RMETA, false, true, true, true },
		{ KMOD_LMETA, false, false, false, true },
		{ KMOD_NUM | KMOD_CAPS | KMOD_MODE, false, false, false, false },
	};
	for (const Case &c : cases) {
		// Key events carry their own modifiers, while mouse events take them from SDL's global
		// state. The key is translated before SDL_SetModState, when that state still holds the
		// previous case's value, so reading the wrong source would fail here.
		InputModifierStatus key_mod = translate(key_event(SDL_KEYDOWN, SDLK_F1, 0, c.mod)).key.mod;
		SDL_SetModState(SDLMod(c.mod));
		InputModifierStatus mouse_mod = translate(button_event(SDL_MOUSEBUTTONUP, 2)).mouse_button.mod;
		for (const InputModifierStatus &mod : { key_mod, mouse_mod }) {
			EXPECT_EQ(mod.shift, c.shift) << c.mod;
			EXPECT_EQ(mod.alt, c.alt) << c.mod;
			EXPECT_EQ(mod.control, c.control) << c.mod;
			EXPECT_EQ(mod.meta, c.meta) << c.mod;
		}
	}
}

// One step of a key sequence: the SDL event and the echo it should carry.
struct KeyStep {
	Uint8 type;
	int sym;
	Uint16 unicode;
	// Checked on releases too, where it is false throughout the scenarios.
	bool echo;
};

TEST_F(SDLEventTranslation, EchoMarksRepeatedCharacterPresses) {
	struct Scenario {
		const char *name;
		std::vector<KeyStep> steps;
	} scenarios[] = {
		{ "holding a", {
							   { SDL_KEYDOWN, SDLK_a, 'a', false },
							   { SDL_KEYDOWN, SDLK_a, 'a', true },
							   { SDL_KEYDOWN, SDLK_a, 'a', true },
							   { SDL_KEYUP, SDLK_a, 0, false },
							   { SDL_KEYDOWN, SDLK_a, 'a', false },
					   } },
		// Keys without a character never echo.
		{ "holding up", {
								{ SDL_KEYDOWN, SDLK_UP, 0, false },
								{ SDL_KEYDOWN, SDLK_UP, 0, false },
								{ SDL_KEYDOWN, SDLK_UP, 0, false },
						} },
		// Any release in between breaks the chain: shift's own press does
		// not, its release does.
		{ "shift during a", {
									{ SDL_KEYDOWN, SDLK_a, 'a', false },
									{ SDL_KEYDOWN, SDLK_a, 'a', true },
									{ SDL_KEYDOWN, SDLK_LSHIFT, 0, false },
									{ SDL_KEYDOWN, SDLK_a, 'A', true },
									{ SDL_KEYUP, SDLK_LSHIFT, 0, false },
									{ SDL_KEYDOWN, SDLK_a, 'a', false },
									{ SDL_KEYDOWN, SDLK_a, 'a', true },
							} },
		{ "a then b", {
							  { SDL_KEYDOWN, SDLK_a, 'a', false },
							  { SDL_KEYDOWN, SDLK_b, 'b', false },
							  { SDL_KEYDOWN, SDLK_a, 'a', false },
					  } },
	};
	for (const Scenario &s : scenarios) {
		// Scenarios must not see each other's keys: "shift during a" ends with a still held, and
		// the next one starts with a press of a, which would otherwise count as an echo.
		last_key_pressed = -1;
		for (size_t i = 0; i < s.steps.size(); i++) {
			const KeyStep &step = s.steps[i];
			// The comparison goes by key, not by character: in "shift during a" the character
			// changes from 'a' to 'A' and the press is still an echo.
			InputEvent event = translate(key_event(step.type, step.sym, step.unicode));
			EXPECT_EQ(event.key.echo, step.echo) << s.name << " step " << i;
			EXPECT_EQ(event.key.pressed, step.type == SDL_KEYDOWN) << s.name << " step " << i;
		}
	}
}

TEST_F(SDLEventTranslation, MouseButtonFields) {
	// The button event has no modifier field, so shift can reach the result only through SDL's
	// state.
	SDL_SetModState(KMOD_RSHIFT);
	InputEvent event = translate(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_WHEELDOWN, 620, 470));
	EXPECT_EQ(event.type, InputEvent::MOUSE_BUTTON);
	const InputEventMouseButton &button = event.mouse_button;
	EXPECT_EQ(button.button_index, SDL_BUTTON_WHEELDOWN);
	EXPECT_TRUE(button.pressed);
	EXPECT_FALSE(button.doubleclick);
	EXPECT_EQ(button.x, 620);
	EXPECT_EQ(button.y, 470);
	EXPECT_EQ(button.global_x, 0);
	EXPECT_EQ(button.global_y, 0);
	EXPECT_EQ(button.pointer_index, 0);
	EXPECT_TRUE(button.mod.shift);
	EXPECT_EQ(event.device_index, 0);
	EXPECT_FALSE(translate(button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELDOWN)).mouse_button.pressed);
}

// The time fake_clock reports. It sits outside the test so that a plain function without arguments
// can return it.
Uint32 fake_now = 0;
Uint32 fake_clock() {
	return fake_now;
}

TEST_F(SDLEventTranslation, DoubleClickIsTwoLeftPressesWithin250ms) {
	// Replaces the real clock, so the limit can be tested to the millisecond without waiting. Each
	// left press becomes the reference for the next, even one that was itself a double click: 200
	// to 449 is 249 ms and counts, 449 to 699 is 250 ms and does not. From 0xFFFFFFF0 to 0x50
	// unsigned subtraction gives 96 ms, so the pair holds across the wrap.
	set_sdl_event_clock(fake_clock);
	struct Step {
		Uint32 now;
		Uint8 type;
		Uint8 button;
		bool doubleclick;
	} steps[] = {
		// Far from any earlier left press of this process.
		{ 2000000000u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, false },
		{ 2000000100u, SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, false },
		{ 2000000150u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, false }, // does not break the pair
		{ 2000000200u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, true },
		{ 2000000449u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, true }, // 249 ms
		{ 2000000699u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, false }, // 250 ms
		{ 2000000700u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, false },
		{ 2000000710u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, false },
		{ 2000000720u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, false },
		{ 2000000730u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, false },
		// Across the wrap of the 32-bit millisecond count.
		{ 0xFFFFFFF0u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, false },
		{ 0x00000050u, SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, true },
	};
	for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
		// Has to be set before the call, since the time is read during translation and not from
		// the event.
		fake_now = steps[i].now;
		InputEvent event = translate(button_event(steps[i].type, steps[i].button));
		EXPECT_EQ(event.mouse_button.doubleclick, steps[i].doubleclick) << "step " << i;
	}
	// The clock setting outlives this test, so the fake one is taken out again. The checks in the
	// loop are non-fatal, so this line is reached even when a step fails.
	set_sdl_event_clock(nullptr);
}

TEST_F(SDLEventTranslation, JoystickAxisScaling) {
	struct Case {
		int value;
		int expected;
	} cases[] = {
		{ 0, 0 },
		{ 12287, 0 },
		{ -12287, 0 },
		{ 12288, 0 },
		{ -12288, 0 },
		{ 12289, 0 }, // 0.05 truncates toward zero
		{ 12308, 1 },
		{ -12308, -1 },
		{ 22528, 512 },
		{ -22528, -512 },
		{ 32767, 1023 },
		{ -32768, -1024 },
	};
	// The expected values follow from a dead zone of 12288 and a division of the rest by 20, cut
	// toward zero: 12308 leaves 20 and gives 1, 22528 leaves 10240 and gives 512. The ends differ
	// because Sint16 is lopsided: 32767 leaves 20479 and gives 1023, -32768 leaves 20480 and gives
	// -1024.
	for (const Case &c : cases) {
		SDL_Event sdl_event = blank_event(SDL_JOYAXISMOTION);
		sdl_event.jaxis.axis = 3;
		sdl_event.jaxis.value = Sint16(c.value);
		InputEvent event = translate(sdl_event);
		EXPECT_EQ(event.type, InputEvent::JOYSTICK_MOTION);
		EXPECT_EQ(event.joy_motion.axis, 3);
		EXPECT_EQ(event.joy_motion.axis_value, c.expected) << c.value;
	}
}

TEST_F(SDLEventTranslation, JoystickButtons) {
	const Uint8 types[] = { SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP };
	for (Uint8 type : types) {
		SDL_Event sdl_event = blank_event(type);
		// Not zero, so that a copied joystick number would be noticed in the device_index check.
		sdl_event.jbutton.which = 2;
		sdl_event.jbutton.button = 7;
		InputEvent event = translate(sdl_event);
		EXPECT_EQ(event.type, InputEvent::JOYSTICK_BUTTON);
		EXPECT_EQ(event.joy_button.button_index, 7);
		EXPECT_EQ(event.joy_button.pressed, type == SDL_JOYBUTTONDOWN);
		EXPECT_EQ(event.device_index, 0); // which joystick is not told
	}
}

TEST_F(SDLEventTranslation, OtherEventsAreDropped) {
	const Uint8 types[] = { SDL_NOEVENT, SDL_ACTIVEEVENT, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_QUIT,
		SDL_SYSWMEVENT, SDL_VIDEORESIZE, SDL_VIDEOEXPOSE, SDL_USEREVENT, SDL_NUMEVENTS - 1 };
	for (Uint8 type : types) {
		// Made anew for each type, so a type that wrongly fills it cannot affect the check of the
		// next one.
		InputEvent event;
		EXPECT_FALSE(translate_sdl_event(blank_event(type), last_key_pressed, event)) << int(type);
		EXPECT_EQ(event.type, InputEvent::NONE) << int(type);
	}
}

// Coalescing reads SDL's queue, which needs the video subsystem.
class GLSDLEventTranslation : public SDLEventTranslation {
protected:
	void SetUp() override {
		SDLEventTranslation::SetUp();
		// Skipping, like a failed ASSERT, only returns from SetUp; the test body is then left out,
		// but TearDown still runs.
		if (!have_display())
			GTEST_SKIP() << "no X display";
		ASSERT_TRUE(init_sdl_video()) << SDL_GetError();
		drain_sdl_events();
	}

	void TearDown() override {
		// The queue is shared by the whole process, so whatever a test leaves in it would
		// otherwise reach the next one.
		drain_sdl_events();
		SDLEventTranslation::TearDown();
	}
};

TEST_F(GLSDLEventTranslation, QueuedMotionsBecomeOneEvent) {
	SDL_Event queued[] = {
		motion_event(11, 20, 2, 0, SDL_BUTTON_LMASK),
		key_event(SDL_KEYDOWN, SDLK_a, 'a'),
		motion_event(14, 19, 3, -1, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK),
	};
	for (SDL_Event &e : queued)
		ASSERT_EQ(SDL_PushEvent(&e), 0);
	// The queued motions carry no modifiers; alt is expected because SDL's state is read when the
	// event is translated.
	SDL_SetModState(KMOD_LALT);

	// This motion is the first of three and is not in the queue itself. The steps add up, 1 + 2 +
	// 3 = 6 across and 0 + 0 - 1 = -1 down, while position and button mask come from the last
	// motion queued, even though a key event stands between the two.
	InputEvent event = translate(motion_event(9, 20, 1, 0));
	EXPECT_EQ(event.type, InputEvent::MOUSE_MOTION);
	const InputEventMouseMotion &motion = event.mouse_motion;
	EXPECT_EQ(motion.relative_x, 6);
	EXPECT_EQ(motion.relative_y, -1);
	EXPECT_EQ(motion.x, 14);
	EXPECT_EQ(motion.y, 19);
	EXPECT_EQ(motion.button_mask, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK);
	EXPECT_TRUE(motion.mod.alt);

	// The key event stays queued where it was; the motions are gone.
	SDL_Event left[4];
	// There is room for four events though one is expected, so motions left behind would raise the
	// count. SDL_PeepEvents does not pump, so no new window events slip in.
	ASSERT_EQ(SDL_PeepEvents(left, 4, SDL_GETEVENT, SDL_ALLEVENTS), 1);
	EXPECT_EQ(left[0].type, SDL_KEYDOWN);
}

} // namespace
