#include <SDL/SDL.h>

#include "main/script_runner.h"

// SDL is brought up (without its signal parachute, so crashes and sanitizers
// report normally) by the set-up, and shut down here on the way out.
int main(int argc, char **argv) {
	int status = script_runner_main(argc, argv);
	SDL_Quit();
	return status;
}
