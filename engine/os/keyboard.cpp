/*
 * Turns key codes into readable names and maps engine keys to external codes and back. A code
 * holds a key number in the KEY_CODE_MASK bits, with modifiers as separate mask bits. Naming uses
 * just the constant tables, while each translator keeps its own array of one code per key, filled
 * by add_code and searched by get_code.
 */
#include "os/keyboard.h"

namespace {

// Indexed by key number, so the order must follow the key enumeration: a name left out shifts
// those after it. Too few names leave null pointers at the end; too many do not compile.
const char *const key_names[KEY_MAX] = {
	"Unknown", "First", "BackSpace", "Tab", "Clear", "Return", "Pause", "Escape", "Space", "Exclaim",
	"DoubleQuote", "Hash", "Dollar", "Ampersand", "Quote", "Left Pharentesis", "Right Pharentesis",
	"Asterisk", "Plus", "Comma", "Minus", "Period", "Slash", "0", "1", "2", "3", "4", "5", "6", "7",
	"8", "9", "Colon", "Semicolon", "Less", "Equals", "Greater", "Question", "At", "Left Bracket",
	"BackSlash", "Right Bracket", "Caret", "Underscore", "Backquote", "A", "B", "C", "D", "E", "F",
	"G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y",
	"Z", "Delete", "Intl. 0", "Intl. 1", "Intl. 2", "Intl. 3", "Intl. 4", "Intl. 5", "Intl. 6",
	"Intl. 7", "Intl. 8", "Intl. 9", "Intl. 10", "Intl. 11", "Intl. 12", "Intl. 13", "Intl. 14",
	"Intl. 15", "Intl. 16", "Intl. 17", "Intl. 18", "Intl. 19", "Intl. 20", "Intl. 21", "Intl. 22",
	"Intl. 23", "Intl. 24", "Intl. 25", "Intl. 26", "Intl. 27", "Intl. 28", "Intl. 29", "Intl. 30",
	"Intl. 31", "Intl. 32", "Intl. 33", "Intl. 34", "Intl. 35", "Intl. 36", "Intl. 37", "Intl. 38",
	"Intl. 39", "Intl. 40", "Intl. 41", "Intl. 42", "Intl. 43", "Intl. 44", "Intl. 45", "Intl. 46",
	"Intl. 47", "Intl. 48", "Intl. 49", "Intl. 50", "Intl. 51", "Intl. 52", "Intl. 53", "Intl. 54",
	"Intl. 55", "Intl. 56", "Intl. 57", "Intl. 58", "Intl. 59", "Intl. 60", "Intl. 61", "Intl. 62",
	"Intl. 63", "Intl. 64", "Intl. 65", "Intl. 66", "Intl. 67", "Intl. 68", "Intl. 69", "Intl. 70",
	"Intl. 71", "Intl. 72", "Intl. 73", "Intl. 74", "Intl. 75", "Intl. 76", "Intl. 77", "Intl. 78",
	"Intl. 79", "Intl. 80", "Intl. 81", "Intl. 82", "Intl. 83", "Intl. 84", "Intl. 85", "Intl. 86",
	"Intl. 87", "Intl. 88", "Intl. 89", "Intl. 90", "Intl. 91", "Intl. 92", "Intl. 93", "Intl. 94",
	"Intl. 95", "KeyPad 0", "KeyPad 1", "KeyPad 2", "KeyPad 3", "KeyPad 4", "KeyPad 5", "KeyPad 6",
	"KeyPad 7", "KeyPad 8", "KeyPad 9", "KeyPad Period", "KeyPad Divide", "KeyPad Multiply",
	"KeyPad Minus", "KeyPad Plus", "KeyPad Enter", "KeyPad Equals", "Up", "Down", "Right", "Left",
	"Insert", "Home", "End", "Pageup", "Pagedown", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
	"F9", "F10", "F11", "F12", "F13", "F14", "F15", "Num Lock", "Caps Lock", "Scrol Lock",
	"Right Shift", "Left Shift", "Right Control", "Left Control", "Right Alt", "Left Alt",
	"Right Meta", "Left Meta", "Left Super", "Right Super", "Mode", "Compose", "Help", "Print",
	"Sysreq", "Break", "Menu", "Power", "Euro", "Undo",
};

// Applied in this order, each in front of the text so far, so the finished
// name reads Alt, Shift, Ctrl, Meta, key.
const struct {
	int mask;
	const char *prefix;
} modifier_prefixes[] = {
	{ KEY_MASK_META, "Meta + " },
	{ KEY_MASK_CTRL, "Ctrl + " },
	{ KEY_MASK_SHIFT, "Shift + " },
	{ KEY_MASK_ALT, "Alt + " },
};

} // namespace

// Looks up the bare key, then prepends a prefix for each modifier bit set. For the key named "A"
// with the Ctrl and Alt masks, the name grows from "A" to "Ctrl + A" to "Alt + Ctrl + A".
String Keyboard::get_code_name(int p_code) {
	int key = p_code & KEY_CODE_MASK;
	if (key >= KEY_MAX)
		key = KEY_UNKNOWN;
	String name = key_names[key];
	// An unknown key is named without its modifiers.
	if (key == KEY_UNKNOWN)
		return name;
	for (const auto &modifier : modifier_prefixes) {
		if (p_code & modifier.mask)
			name = String(modifier.prefix) + name;
	}
	return name;
}

// Stores the code for a key, replacing an earlier one. A key out of range stores nothing, yet is
// still returned.
int KeycodeTranslator::add_code(int p_key, int p_code) {
	if (p_key >= 0 && p_key < KEY_MAX)
		codes[p_key] = p_code;
	return p_key;
}

// Scans from key 0 up, so when several keys share a code the lowest wins. Code 0 matches the first
// entry still unset.
int KeycodeTranslator::get_code(int p_code) const {
	for (int i = 0; i < KEY_MAX; i++) {
		if (codes[i] == p_code)
			return i;
	}
	return KEY_UNKNOWN;
}

KeycodeTranslator::KeycodeTranslator() {
	for (int &code : codes)
		code = 0;
}

KeycodeTranslator::~KeycodeTranslator() {
}
