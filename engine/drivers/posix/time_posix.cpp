#include "drivers/posix/time_posix.h"

#include <cerrno>
#include <ctime>

Uint64 TimePosix::monotonic_usec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return Uint64(ts.tv_sec) * 1000000 + Uint64(ts.tv_nsec) / 1000;
}

void TimePosix::delay_usec(Uint32 p_usec) {
	Uint32 msec = p_usec < 1000 ? 1 : p_usec / 1000;
	struct timespec left;
	left.tv_sec = msec / 1000;
	left.tv_nsec = long(msec % 1000) * 1000000;
	// A signal cuts the sleep short; sleep out what remains.
	while (nanosleep(&left, &left) == -1 && errno == EINTR) {
	}
}

Uint64 TimePosix::get_ticks_usec() {
	return monotonic_usec() - start_ticks;
}

TimePosix::TimePosix() :
		start_ticks(monotonic_usec()) {
}
