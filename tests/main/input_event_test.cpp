/*
 * Checks the input structures as plain values: how two modifier states compare, and how an
 * InputEvent that was partly filled in reads after a copy.
 */
#include "engine_test.h"

#include "main/input_event.h"

namespace {

InputModifierStatus modifiers(bool p_shift, bool p_alt, bool p_control, bool p_meta) {
	InputModifierStatus mod;
	mod.shift = p_shift;
	mod.alt = p_alt;
	mod.control = p_control;
	mod.meta = p_meta;
	return mod;
}

// Each row differs in a single flag, so a failure points at that flag: meta in the first two rows,
// then shift, alt and control.
TEST(InputModifierStatus, EqualityIgnoresMeta) {
	struct Case {
		InputModifierStatus a, b;
		bool equal;
	} cases[] = {
		{ modifiers(false, false, false, false), modifiers(false, false, false, true), true },
		{ modifiers(true, true, true, true), modifiers(true, true, true, false), true },
		{ modifiers(true, false, false, false), modifiers(false, false, false, false), false },
		{ modifiers(false, true, false, false), modifiers(false, false, false, false), false },
		{ modifiers(false, false, true, false), modifiers(false, false, false, false), false },
	};
	for (const Case &c : cases) {
		// Comparing in both orders catches an operator that treats its two sides differently.
		EXPECT_EQ(c.a == c.b, c.equal);
		EXPECT_EQ(c.b == c.a, c.equal);
	}
}

// The parts are separate: filling one leaves the others as they were, and a
// copy carries them all.
TEST(InputEvent, PartsAreIndependentAndCopiedWhole) {
	InputEvent event;
	event.type = InputEvent::JOYSTICK_BUTTON;
	event.key.scancode = 46;
	event.joy_button.button_index = 3;
	event.mouse_motion.relative_x = -5;
	InputEvent copy = event;
	EXPECT_EQ(copy.key.scancode, 46);
	EXPECT_EQ(copy.joy_button.button_index, 3);
	EXPECT_EQ(copy.mouse_motion.relative_x, -5);
	// Nothing above wrote to these two parts, so a value other than zero would mean that a write
	// to another part had spilled over.
	EXPECT_EQ(copy.mouse_button.button_index, 0);
	EXPECT_EQ(copy.joy_motion.axis_value, 0);
	EXPECT_EQ(InputEvent::MESSAGE, 6);
}

} // namespace
