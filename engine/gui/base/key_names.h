#ifndef KEY_NAMES_H
#define KEY_NAMES_H

#include "os/keyboard.h"

namespace GUI {

// The engine's key names serve the GUI's shortcut displays as they are.
inline String get_code_name(int p_code) {
	return Keyboard::get_code_name(p_code);
}

// "Unknown" for numbers outside the buttons 1 to 5.
String get_mouse_button_name(int p_button);

typedef ::KeycodeTranslator KeycodeTranslator;

} // namespace GUI

#endif
