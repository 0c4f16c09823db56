#include "drivers/posix/time_posix.h"

#include <cerrno>
#include <ctime>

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
	return clock.get_usec();
}

TimePosix::TimePosix() :
		clock(TscClockPosix::machine_sources()) {
}
