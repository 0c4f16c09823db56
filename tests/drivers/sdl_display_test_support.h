#ifndef SDL_DISPLAY_TEST_SUPPORT_H
#define SDL_DISPLAY_TEST_SUPPORT_H

#include <cstdlib>

#include <SDL/SDL.h>

// Tests that open windows run on the X display the test run provides (one
// shared Xvfb with Mesa); without one they are skipped.
inline bool have_display() {
	const char *display = std::getenv("DISPLAY");
	return display && *display;
}

// SDL started as set-up starts it: no subsystem yet, no signal handlers.
inline void init_sdl_once() {
	static bool sdl_ready = SDL_Init(SDL_INIT_NOPARACHUTE) == 0;
	(void)sdl_ready;
}

// Opens SDL's video on the X display. The shared X server now and then
// drops a connection while many test processes connect at once: a few
// retries ride that out. SDL is kept on X, so a failure shows as such instead
// of a fall back to a text-terminal driver without OpenGL.
inline bool init_sdl_video() {
	setenv("SDL_VIDEODRIVER", "x11", 0);
	for (int attempt = 0; attempt < 20; attempt++) {
		if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
			return true;
		SDL_Delay(50);
	}
	return false;
}

// The X screen's size, asked of the X server itself; false without one.
bool get_desktop_size(int &r_width, int &r_height);

// Empties SDL's queue, window-system events included, so a test sees only
// the events it pushes.
inline void drain_sdl_events() {
	SDL_Event event;
	while (SDL_PollEvent(&event)) {
	}
}

#endif
