#include "drivers/sdl_display_test_support.h"

// Kept apart from the engine headers: Xlib's own Time type would clash.
#include <X11/Xlib.h>

bool get_desktop_size(int &r_width, int &r_height) {
	Display *display = XOpenDisplay(nullptr);
	if (!display)
		return false;
	int screen = DefaultScreen(display);
	r_width = DisplayWidth(display, screen);
	r_height = DisplayHeight(display, screen);
	XCloseDisplay(display);
	return true;
}
