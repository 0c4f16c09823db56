#ifndef TIME_POSIX_H
#define TIME_POSIX_H

#include "os/time.h"

// Time on the monotonic clock, so wall-clock changes never move the ticks.
class TimePosix : public Time {
	Uint64 start_ticks;

	static Uint64 monotonic_usec();

public:
	// Sleeps p_usec / 1000 milliseconds; anything below one millisecond
	// (zero included) sleeps one millisecond.
	void delay_usec(Uint32 p_usec) override;
	Uint64 get_ticks_usec() override;

	TimePosix();
};

#endif
