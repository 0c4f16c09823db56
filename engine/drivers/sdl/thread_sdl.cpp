#include "drivers/sdl/thread_sdl.h"

#include "os/memory.h"
#include "types/error_macros.h"

#include <SDL/SDL_thread.h>

int Thread_SDL::thread_entry(void *p_userdata) {
	static_cast<Thread_SDL *>(p_userdata)->callback.call();
	return 0;
}

Thread *Thread_SDL::create_thread_sdl(const Method &p_callback, const Settings &p_settings) {
	Thread_SDL *t = memnew(Thread_SDL(p_callback));
	if (!t)
		return nullptr;
	t->thread = SDL_CreateThread(thread_entry, t);
	return t;
}

Uint32 Thread_SDL::get_thread_ID_sdl() {
	return SDL_ThreadID();
}

void Thread_SDL::wait_to_finish_sdl(Thread *p_thread) {
	Thread_SDL *t = dynamic_cast<Thread_SDL *>(p_thread);
	ERR_FAIL_COND(!t);
	// SDL frees the handle when the wait ends: forget it so a second wait,
	// or the destructor, does not touch it again.
	SDL_Thread *handle = t->thread;
	t->thread = nullptr;
	if (handle)
		SDL_WaitThread(handle, nullptr);
}

void Thread_SDL::make_default() {
	create_func = create_thread_sdl;
	get_thread_ID_func = get_thread_ID_sdl;
	wait_to_finish_func = wait_to_finish_sdl;
}

Thread_SDL::Thread_SDL(const Method &p_callback) :
		thread(nullptr),
		callback(p_callback) {
}

Thread_SDL::~Thread_SDL() {
	if (thread)
		SDL_WaitThread(thread, nullptr);
}
