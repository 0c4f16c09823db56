#include "drivers/sdl/semaphore_sdl.h"

#include "os/memory.h"
#include "types/typedefs.h"

#include <SDL/SDL_mutex.h>

#include <cerrno>
#include <ctime>

namespace {

Uint64 monotonic_usec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return Uint64(ts.tv_sec) * 1000000 + Uint64(ts.tv_nsec) / 1000;
}

// SDL 1.2.15's timed wait answers -1 with errno ETIMEDOUT, not
// SDL_MUTEX_TIMEDOUT, when the time runs out; both mean "not taken", and
// only other failures are errors. errno must be cleared before the call.
Error wait_result(int p_result) {
	if (p_result == 0)
		return OK;
	if (p_result == SDL_MUTEX_TIMEDOUT || (p_result == -1 && errno == ETIMEDOUT))
		return ERR_TIMEOUT;
	return ERR_CANT_AQUIRE_RESOURCE;
}

} // namespace

Semaphore *Semaphore_SDL::create_semaphore_sdl() {
	return memnew(Semaphore_SDL);
}

Error Semaphore_SDL::wait() {
	return SDL_SemWait(semaphore) == -1 ? ERR_CANT_AQUIRE_RESOURCE : OK;
}

Error Semaphore_SDL::try_wait() {
	errno = 0;
	return wait_result(SDL_SemTryWait(semaphore));
}

// SDL measures the timeout on the wall clock, or in whole milliseconds, so
// it may give up a little early: wait out what remains on the monotonic
// clock before answering ERR_TIMEOUT.
Error Semaphore_SDL::wait_with_timeout(int p_msec) {
	Uint64 deadline = monotonic_usec() + Uint64(MAX(p_msec, 0)) * 1000;
	for (;;) {
		Uint64 now = monotonic_usec();
		Uint32 left_msec = now >= deadline ? 0 : Uint32((deadline - now + 999) / 1000);
		errno = 0;
		Error err = wait_result(SDL_SemWaitTimeout(semaphore, left_msec));
		if (err != ERR_TIMEOUT || monotonic_usec() >= deadline)
			return err;
	}
}

Error Semaphore_SDL::post() {
	return SDL_SemPost(semaphore) != 0 ? ERR_CANT_AQUIRE_RESOURCE : OK;
}

int Semaphore_SDL::get() const {
	return int(SDL_SemValue(semaphore));
}

void Semaphore_SDL::make_default() {
	create_func = create_semaphore_sdl;
}

Semaphore_SDL::Semaphore_SDL() :
		semaphore(SDL_CreateSemaphore(0)) {
}

Semaphore_SDL::~Semaphore_SDL() {
	SDL_DestroySemaphore(semaphore);
}
