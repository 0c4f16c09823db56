#ifndef THREAD_SDL_H
#define THREAD_SDL_H

#include "os/thread.h"

struct SDL_Thread;

// Threads on SDL. The priority in Thread::Settings is not used.
class Thread_SDL : public Thread {
	SDL_Thread *thread;
	Method callback;

	static int thread_entry(void *p_userdata);
	static Thread *create_thread_sdl(const Method &p_callback, const Settings &p_settings);
	static Uint32 get_thread_ID_sdl();
	static void wait_to_finish_sdl(Thread *p_thread);

	explicit Thread_SDL(const Method &p_callback);

public:
	// Registers SDL threads as the platform's create, id and wait functions.
	static void make_default();

	// Waits for a thread that is still running, so its callback never
	// outlives the object it runs from.
	~Thread_SDL() override;
};

#endif
