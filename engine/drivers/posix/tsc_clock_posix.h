#ifndef TSC_CLOCK_POSIX_H
#define TSC_CLOCK_POSIX_H

#include "types/typedefs.h"

#include <atomic>

// Microseconds since construction, read from the CPU's time-stamp counter
// once it is calibrated against the monotonic clock, and from the monotonic
// clock itself before that or when the counter cannot serve.
//
// Calibration costs no start-up wait: reads go to the monotonic clock until
// CALIBRATION_NSEC have passed since construction and the read skew of the
// two samples (each counter value lies within half its sample's width of
// the sample's time) is at most 1 / RATE_ERROR_INVERSE of the time between
// them. The first read after that measures the rate from the construction
// sample and its own and anchors the counter there, so the values go on
// without a jump. A counter that runs backwards, outside 1 MHz..100 GHz, or
// reads slower than the monotonic clock (a hypervisor that traps it) is
// dropped for good, as is one whose samples keep being interrupted.
//
// Drift against the monotonic clock: the rate error, at most 10 us per
// second (a few tenths of that where the clock reads in tens of
// nanoseconds), plus whatever slewing the monotonic clock does later.
//
// Values never decrease on one thread: each thread keeps the last value it
// read of the clock it read last and never returns less. That covers a
// thread moving to a core whose counter is slightly behind, and threads
// that read the monotonic clock just after another one anchored the counter.
class TscClockPosix {
public:
	// Where the clock reads time; tests replace both to drive it by hand.
	struct Sources {
		Uint64 (*counter)(); // null when the machine has no usable counter
		Uint64 (*monotonic_nsec)();
	};
	// The time-stamp counter on x86-64 when CPUID says it is invariant (same
	// rate in every power state), none otherwise; CLOCK_MONOTONIC.
	static Sources machine_sources();

	enum {
		CALIBRATION_NSEC = 20000000,
		RATE_ERROR_INVERSE = 100000, // the rate error is at most 1 / this
		MAX_CALIBRATION_NSEC = 1000000000, // samples needing longer are refused
		BAD_SAMPLES_ALLOWED = 8,
		RETRY_NSEC = 1000000, // at most one try per millisecond
	};

	Uint64 get_usec() {
		Uint64 usec = state.load(std::memory_order_acquire) == COUNTING ? counter_usec(sources.counter()) : monotonic_usec();
		return held(usec);
	}

	explicit TscClockPosix(const Sources &p_sources);
	TscClockPosix(const TscClockPosix &) = delete;
	TscClockPosix &operator=(const TscClockPosix &) = delete;

private:
	// A counter value and the monotonic time it was read at, give or take
	// half the width (the monotonic reads on either side).
	struct Sample {
		Uint64 counter;
		Uint64 nsec;
		Uint64 width_nsec;
	};
	// WAITING moves to CALIBRATING for the one read that tries, and from
	// there back to WAITING or on to COUNTING or MONOTONIC, which are final.
	enum State {
		WAITING,
		CALIBRATING,
		COUNTING,
		MONOTONIC,
	};
	enum {
		FRACTION_BITS = 40, // of usec_per_count
		SELF_CHECK_READS = 8,
		SELF_CHECK_ROUNDS = 3,
	};

	const Sources sources;
	const Uint64 id; // tells the threads' last values of two clocks apart
	const Sample start;
	const Uint64 start_usec;
	std::atomic<int> state;
	// No read tries to calibrate before this; a try that fails moves it on.
	std::atomic<Uint64> next_try_nsec;
	// Owned by the read in CALIBRATING, whose release hands them on.
	int bad_samples = 0;
	// Written once, before COUNTING is published with release; read only
	// after an acquire load saw COUNTING.
	Uint64 anchor_counter = 0;
	Uint64 anchor_usec = 0;
	Uint64 usec_per_count = 0; // fixed point, FRACTION_BITS below the point

	// A counter value a little before the anchor (another core's) reads as
	// the anchor, never as a wrapped difference.
	Uint64 counter_usec(Uint64 p_counter) const {
		Uint64 counted = p_counter > anchor_counter ? p_counter - anchor_counter : 0;
		return anchor_usec + Uint64((unsigned __int128)counted * usec_per_count >> FRACTION_BITS);
	}
	// The last value this thread read, of the clock with that id (ids
	// start at 1). Constant-initialised, so reaching it costs no guard.
	struct LastRead {
		Uint64 clock_id;
		Uint64 usec;
	};
	static LastRead &last_read() {
		static thread_local LastRead last = { 0, 0 };
		return last;
	}
	Uint64 held(Uint64 p_usec) const {
		LastRead &last = last_read();
		if (last.clock_id == id && p_usec < last.usec)
			p_usec = last.usec;
		last = { id, p_usec };
		return p_usec;
	}
	Uint64 monotonic_usec();
	Sample take_sample() const;
	Sample take_narrowest_sample() const;
	void try_calibration();
	// The next state after a sample taken at p_now, setting the anchor and
	// rate when it is COUNTING.
	State calibrate(const Sample &p_now);
	bool counter_is_cheaper() const;
};

#endif
