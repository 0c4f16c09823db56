/*
 * Declares a semaphore over SDL's whose count starts at zero, so a wait blocks until a post;
 * instances come from the factory make_default() registers.
 */
#ifndef SEMAPHORE_SDL_H
#define SEMAPHORE_SDL_H

#include "os/semaphore.h"

struct SDL_semaphore;

class Semaphore_SDL : public Semaphore {
	SDL_semaphore *semaphore;

	static Semaphore *create_semaphore_sdl();

	Semaphore_SDL();

public:
	Error wait() override;
	Error try_wait() override;
	Error wait_with_timeout(int p_msec) override;
	Error post() override;
	int get() const override;

	// Registers Semaphore_SDL as the platform's semaphore.
	static void make_default();

	~Semaphore_SDL() override;
};

#endif
