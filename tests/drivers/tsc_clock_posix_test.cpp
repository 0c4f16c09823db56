#include "engine_test.h"

#include "drivers/posix/tsc_clock_posix.h"

namespace {

// A machine the test drives: its time moves when the test advances it and
// by the cost of each read; its counter runs at a set rate from an offset
// the test can shift (a core whose counter is behind).
struct FakeMachine {
	Uint64 nsec = 5000000000ull; // five seconds after boot
	Uint64 counter_khz = 2096000;
	Sint64 counter_offset = 1000000;
	Uint64 counter_cost_nsec = 12;
	Uint64 monotonic_cost_nsec = 30;
	int monotonic_reads = 0;
	int waking_counter_reads = 0; // the next ones cost ten times more
	Uint64 stall_nsec = 0; // after the next counter read (an interruption)
};

FakeMachine machine;

Uint64 fake_counter() {
	Uint64 counter = machine.nsec * machine.counter_khz / 1000000 + Uint64(machine.counter_offset);
	bool waking = machine.waking_counter_reads > 0;
	machine.waking_counter_reads -= waking;
	machine.nsec += machine.counter_cost_nsec * (waking ? 10 : 1) + machine.stall_nsec;
	machine.stall_nsec = 0;
	return counter;
}

Uint64 fake_monotonic_nsec() {
	Uint64 now = machine.nsec;
	machine.monotonic_reads++;
	machine.nsec += machine.monotonic_cost_nsec;
	return now;
}

const Uint64 MSEC = 1000000;

class TscClockPosixTest : public EngineTest {
protected:
	TscClockPosix::Sources sources = { fake_counter, fake_monotonic_nsec };

	void SetUp() override {
		EngineTest::SetUp();
		machine = FakeMachine();
	}

	// Monotonic reads one clock read made.
	static int monotonic_reads_of(TscClockPosix &p_clock) {
		int before = machine.monotonic_reads;
		p_clock.get_usec();
		return machine.monotonic_reads - before;
	}
};

// Microseconds of the fake machine since p_from.
Uint64 usec_since(Uint64 p_from) {
	return (machine.nsec - p_from) / 1000;
}

// Reads go to the monotonic clock until the samples' skew allows the rate
// error bound, and to the counter alone from the read that calibrates on,
// without a jump there and at the counter's measured rate afterwards.
TEST_F(TscClockPosixTest, MovesFromTheMonotonicClockToTheCounterWithoutAJump) {
	const struct {
		Uint64 counter_khz;
		Uint64 monotonic_cost_nsec;
		Uint64 still_waiting_ms; // no read tries before this
		Uint64 counting_ms; // the read here calibrates
		int waking_counter_reads; // there
	} cases[] = {
		{ 2096000, 30, 19, 21, 0 },
		{ 1000000, 30, 19, 21, 0 },
		{ 3700000, 30, 19, 21, 0 },
		{ 25000, 30, 19, 21, 0 }, // a slow counter still gives microseconds
		// Samples 312 ns wide need 31.2 ms for the rate error bound.
		{ 2096000, 300, 30, 33, 0 },
		// A core waking from sleep reads slowly at first: the sample and
		// the whole first round of the cost check.
		{ 2096000, 30, 19, 21, 9 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::Message() << c.counter_khz << " kHz, clock reads of " << c.monotonic_cost_nsec << " ns");
		machine = FakeMachine();
		machine.counter_khz = c.counter_khz;
		machine.monotonic_cost_nsec = c.monotonic_cost_nsec;
		Uint64 made_at = machine.nsec;
		TscClockPosix clock(sources);
		EXPECT_LE(clock.get_usec(), Uint64(1));

		// The first read here may try and find it too soon; the next waits.
		machine.nsec = made_at + c.still_waiting_ms * MSEC;
		clock.get_usec();
		EXPECT_EQ(monotonic_reads_of(clock), 1);
		EXPECT_NEAR(double(clock.get_usec()), double(usec_since(made_at)), 1);

		machine.nsec = made_at + c.counting_ms * MSEC;
		machine.waking_counter_reads = c.waking_counter_reads;
		Uint64 last_monotonic = clock.get_usec();
		EXPECT_EQ(monotonic_reads_of(clock), 0);
		machine.nsec += 100000;
		Uint64 first_counted = clock.get_usec();
		EXPECT_GE(first_counted, last_monotonic);
		EXPECT_NEAR(double(first_counted), double(usec_since(made_at)), 2);

		machine.nsec += 1000 * MSEC;
		double elapsed = double(usec_since(made_at));
		EXPECT_NEAR(double(clock.get_usec()), elapsed, elapsed / TscClockPosix::RATE_ERROR_INVERSE + 2);
	}
}

// A sample interrupted between its reads is too wide to calibrate with;
// the clock looks again a millisecond later, not when that width says.
TEST_F(TscClockPosixTest, AnInterruptedSampleDelaysCalibrationByAMillisecond) {
	Uint64 made_at = machine.nsec;
	TscClockPosix clock(sources);
	machine.nsec = made_at + 21 * MSEC;
	machine.stall_nsec = 50000;
	clock.get_usec();
	machine.nsec += MSEC / 2;
	EXPECT_EQ(monotonic_reads_of(clock), 1);
	machine.nsec += MSEC;
	clock.get_usec();
	EXPECT_EQ(monotonic_reads_of(clock), 0);
}

// A clock that ends on the monotonic clock reads it once per read: it no
// longer samples or checks the counter.
TEST_F(TscClockPosixTest, KeepsTheMonotonicClockWhenTheCounterCannotServe) {
	const struct {
		const char *why;
		bool has_counter;
		Uint64 counter_khz;
		Uint64 counter_cost_nsec;
		Uint64 monotonic_cost_nsec;
		Sint64 counter_jump; // just before the first try
	} cases[] = {
		{ "no invariant counter", false, 2096000, 12, 30, 0 },
		{ "a counter dearer than the clock (trapped)", true, 2096000, 2000, 30, 0 },
		{ "clock reads too slow to calibrate against", true, 2096000, 12, 12000, 0 },
		{ "a counter that stands still", true, 0, 12, 30, 0 },
		{ "a counter below 1 MHz", true, 900, 12, 30, 0 },
		{ "a counter that went backwards", true, 2096000, 12, 30, -20000000000ll },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.why);
		machine = FakeMachine();
		machine.counter_khz = c.counter_khz;
		machine.counter_cost_nsec = c.counter_cost_nsec;
		machine.monotonic_cost_nsec = c.monotonic_cost_nsec;
		Uint64 made_at = machine.nsec;
		TscClockPosix clock({ c.has_counter ? fake_counter : nullptr, fake_monotonic_nsec });
		machine.nsec += 15 * MSEC;
		clock.get_usec();
		machine.counter_offset += c.counter_jump;
		for (int step = 0; step < 300; step++) {
			machine.nsec += 10 * MSEC;
			clock.get_usec();
		}
		EXPECT_EQ(monotonic_reads_of(clock), 1);
		// Zero was the middle of the construction sample.
		Uint64 expected = usec_since(made_at);
		EXPECT_NEAR(double(clock.get_usec()), double(expected), 15);
	}
}

// Values never go back on one thread, however the counter moves under it,
// and a counter just below the anchor is not read as a wrapped difference
// (which the hold would then keep for good).
TEST_F(TscClockPosixTest, HoldsTheLastValueWhileTheCounterIsBehind) {
	const struct {
		const char *where;
		Uint64 counting_for_ms; // before the counter drops
		Sint64 counter_jump;
	} cases[] = {
		{ "a core slightly behind", 1000, -1000 },
		{ "a core behind by a millisecond", 1000, -2096000 },
		{ "below the anchor, just after calibration", 0, -2096000 },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.where);
		machine = FakeMachine();
		Uint64 made_at = machine.nsec;
		TscClockPosix clock(sources);
		machine.nsec += 25 * MSEC;
		clock.get_usec(); // calibrates
		machine.nsec += c.counting_for_ms * MSEC;
		Uint64 before = clock.get_usec();

		machine.counter_offset += c.counter_jump;
		Uint64 behind = clock.get_usec();
		EXPECT_GE(behind, before);
		EXPECT_LE(behind, before + 1);

		machine.counter_offset -= c.counter_jump;
		machine.nsec += MSEC;
		EXPECT_NEAR(double(clock.get_usec()), double(usec_since(made_at)), 3);
	}
}

// The held value belongs to the clock that was read: a clock made after
// another one was read far along still starts near zero.
TEST_F(TscClockPosixTest, ANewClockIsNotHeldAtAnOlderClocksValue) {
	TscClockPosix old_clock(sources);
	machine.nsec += 60000 * MSEC;
	EXPECT_GT(old_clock.get_usec(), Uint64(59000000));
	TscClockPosix new_clock(sources);
	EXPECT_LT(new_clock.get_usec(), Uint64(10));
}

} // namespace
