#include "engine_test.h"

#include "os/keyboard.h"

#include <set>
#include <string>

namespace {

class KeyboardTest : public EngineTest {
protected:
	static std::string name_of(int p_code) {
		return Keyboard::get_code_name(p_code).utf8().get_data();
	}
};

TEST_F(KeyboardTest, KeyIndexesKeepTheirValues) {
	const struct {
		int key;
		int index;
	} cases[] = {
		{ KEY_UNKNOWN, 0 }, { KEY_SLASH, 22 }, { KEY_0, 23 }, { KEY_9, 32 }, { KEY_COLON, 33 },
		{ KEY_BACKQUOTE, 45 }, { KEY_a, 46 }, { KEY_m, 58 }, { KEY_z, 71 }, { KEY_DELETE, 72 },
		{ KEY_WORLD_0, 73 }, { KEY_WORLD_95, 168 }, { KEY_KP0, 169 }, { KEY_KP_PERIOD, 179 },
		{ KEY_PAGEDOWN, 194 }, { KEY_F1, 195 }, { KEY_F15, 209 }, { KEY_NUMLOCK, 210 },
		{ KEY_UNDO, 232 }, { KEY_MAX, 233 },
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.key, c.index);
}

TEST_F(KeyboardTest, CodeNames) {
	const struct {
		int code;
		const char *name;
	} cases[] = {
		{ KEY_UNKNOWN, "Unknown" },
		{ KEY_FIRST, "First" },
		{ KEY_BACKSPACE, "BackSpace" },
		{ KEY_QUOTEDBL, "DoubleQuote" },
		{ KEY_LEFTPAREN, "Left Pharentesis" },
		{ KEY_RIGHTPAREN, "Right Pharentesis" },
		{ KEY_SLASH, "Slash" },
		{ KEY_0, "0" },
		{ KEY_9, "9" },
		{ KEY_COLON, "Colon" },
		{ KEY_LEFTBRACKET, "Left Bracket" },
		{ KEY_BACKSLASH, "BackSlash" },
		{ KEY_BACKQUOTE, "Backquote" },
		{ KEY_a, "A" },
		{ KEY_z, "Z" },
		{ KEY_DELETE, "Delete" },
		{ KEY_WORLD_0, "Intl. 0" },
		{ KEY_WORLD_95, "Intl. 95" },
		{ KEY_KP0, "KeyPad 0" },
		{ KEY_KP9, "KeyPad 9" },
		{ KEY_KP_PERIOD, "KeyPad Period" },
		{ KEY_KP_EQUALS, "KeyPad Equals" },
		{ KEY_PAGEUP, "Pageup" },
		{ KEY_PAGEDOWN, "Pagedown" },
		{ KEY_F1, "F1" },
		{ KEY_F15, "F15" },
		{ KEY_SCROLLOCK, "Scrol Lock" },
		{ KEY_RCTRL, "Right Control" },
		{ KEY_LSUPER, "Left Super" },
		{ KEY_RSUPER, "Right Super" },
		{ KEY_SYSREQ, "Sysreq" },
		{ KEY_UNDO, "Undo" },
		// Out-of-range indexes read as the unknown key.
		{ KEY_MAX, "Unknown" },
		{ KEY_CODE_MASK, "Unknown" },
		// Modifiers go in front in the order Alt, Shift, Ctrl, Meta.
		{ KEY_a | KEY_MASK_CTRL | KEY_MASK_SHIFT, "Shift + Ctrl + A" },
		{ KEY_m | KEY_MASK_META, "Meta + M" },
		{ KEY_F1 | KEY_MASK_ALT | KEY_MASK_META, "Alt + Meta + F1" },
		{ KEY_ESCAPE | KEY_MASK_ALT | KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_MASK_META,
				"Alt + Shift + Ctrl + Meta + Escape" },
		// The unknown key never takes modifiers.
		{ KEY_UNKNOWN | KEY_MASK_SHIFT | KEY_MASK_CTRL, "Unknown" },
		{ KEY_MAX | KEY_MASK_ALT, "Unknown" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(name_of(c.code), c.name) << "code " << c.code;
	expect_no_reports();
}

TEST_F(KeyboardTest, EveryKeyHasItsOwnName) {
	std::set<std::string> names;
	for (int key = 0; key < KEY_MAX; key++)
		names.insert(name_of(key));
	EXPECT_EQ(names.size(), size_t(KEY_MAX));
}

TEST_F(KeyboardTest, TranslatorMapsPlatformCodes) {
	KeycodeTranslator translator;
	// Every entry starts at 0, so platform code 0 is the first key.
	EXPECT_EQ(translator.get_code(0), KEY_UNKNOWN);
	EXPECT_EQ(translator.get_code(13), KEY_UNKNOWN);

	EXPECT_EQ(translator.add_code(KEY_RETURN, 13), KEY_RETURN);
	EXPECT_EQ(translator.get_code(13), KEY_RETURN);

	// Two keys with one code: the lower index wins, whatever the order.
	translator.add_code(KEY_KP_ENTER, 77);
	translator.add_code(KEY_a, 77);
	EXPECT_EQ(translator.get_code(77), KEY_a);

	// Indexes outside the table are returned but change nothing.
	EXPECT_EQ(translator.add_code(KEY_MAX, 99), KEY_MAX);
	EXPECT_EQ(translator.add_code(-1, 99), -1);
	EXPECT_EQ(translator.get_code(99), KEY_UNKNOWN);
	expect_no_reports();
}

} // namespace
