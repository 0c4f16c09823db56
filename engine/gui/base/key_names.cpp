// display names of mouse buttons
#include "gui/base/key_names.h"

namespace GUI {

// Looks the name up by index in a fixed table; numbers outside it, negatives included, give entry
// 0, "Unknown".
String get_mouse_button_name(int p_button) {
	static const char *const names[] = { "Unknown", "Left Mouse Button", "Middle Mouse Button", "Right Mouse Button", "Mouse Wheel Up", "Mouse Wheel Down" };
	if (p_button < 0 || p_button >= int(sizeof(names) / sizeof(names[0])))
		return names[0];
	return names[p_button];
}

} // namespace GUI
