#ifndef OS_SERVICES_TEST_SUPPORT_H
#define OS_SERVICES_TEST_SUPPORT_H

#include <lua.hpp>

#include "os/time.h"

// What scripts using threads, locks and the profiler need in a test: SDL's
// threads, mutexes and semaphores registered, and a clock that stands still
// until a script calls advance(microseconds). The clock is the Time
// singleton while this object lives.
class OsServicesForScripts {
	class FakeClock : public Time {
	public:
		Uint64 ticks = 1000;
		void delay_usec(Uint32 p_usec) override { ticks += p_usec; }
		Uint64 get_ticks_usec() override { return ticks; }
	};

	FakeClock clock;

	static int advance(lua_State *L);

public:
	// Makes advance(microseconds) a global of L.
	void expose_clock(lua_State *L);

	OsServicesForScripts();
};

#endif
