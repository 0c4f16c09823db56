#ifndef MUTEX_SDL_H
#define MUTEX_SDL_H

#include "os/mutex.h"

struct SDL_mutex;

// SDL's mutex, re-entrant on the owning thread. SDL has no non-blocking
// lock, so try_lock always reports and fails.
class Mutex_SDL : public Mutex {
	SDL_mutex *mutex;

	static Mutex *create_mutex_sdl();

	Mutex_SDL();

public:
	void lock() override;
	void unlock() override;
	bool try_lock() override;

	// Registers Mutex_SDL as the platform's mutex.
	static void make_default();

	~Mutex_SDL() override;
};

#endif
