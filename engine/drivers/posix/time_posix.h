#ifndef TIME_POSIX_H
#define TIME_POSIX_H

#include "drivers/posix/tsc_clock_posix.h"
#include "os/time.h"

// Time on the monotonic clock, so wall-clock changes never move the ticks;
// read through the CPU's counter where that is cheaper (see TscClockPosix).
class TimePosix : public Time {
	TscClockPosix clock;

public:
	// Sleeps p_usec / 1000 milliseconds; anything below one millisecond
	// (zero included) sleeps one millisecond.
	void delay_usec(Uint32 p_usec) override;
	Uint64 get_ticks_usec() override;

	TimePosix();
};

#endif
