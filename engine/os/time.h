#ifndef TIME_H
#define TIME_H

#include "types/typedefs.h"

// The engine's clock: a microsecond tick count and a sleep. One platform
// implementation is made at set-up and reached through get_singleton().
class Time {
	static Time *singleton;
	Time *replaced;

public:
	// Sleeps at least the given time, in whole milliseconds (see the
	// platform implementation for the rounding).
	virtual void delay_usec(Uint32 p_usec) = 0;
	// Microseconds since the implementation was made; never decreases.
	virtual Uint64 get_ticks_usec() = 0;

	static Time *get_singleton() { return singleton; }

	Time();
	virtual ~Time();
};

#endif
