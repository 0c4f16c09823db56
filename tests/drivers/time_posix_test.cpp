#include "engine_test.h"

#include "drivers/posix/time_posix.h"

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace {

class TimePosixTest : public EngineTest {};

Uint64 monotonic_usec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return Uint64(ts.tv_sec) * 1000000 + Uint64(ts.tv_nsec) / 1000;
}

TEST_F(TimePosixTest, BecomesTheSingletonUntilDestroyed) {
	Time *before = Time::get_singleton();
	{
		TimePosix outer;
		EXPECT_EQ(Time::get_singleton(), &outer);
		{
			TimePosix inner;
			EXPECT_EQ(Time::get_singleton(), &inner);
		}
		EXPECT_EQ(Time::get_singleton(), &outer);
	}
	EXPECT_EQ(Time::get_singleton(), before);
}

TEST_F(TimePosixTest, TicksStartNearZeroAndNeverDecrease) {
	TimePosix time;
	Uint64 last = time.get_ticks_usec();
	// A generous bound: "near zero" only has to rule out an absolute clock.
	EXPECT_LT(last, Uint64(10000000));
	for (int i = 0; i < 100000; i++) {
		Uint64 now = time.get_ticks_usec();
		ASSERT_GE(now, last);
		last = now;
	}
}

// Sleeps are whole milliseconds: below one millisecond rounds up to one,
// above it rounds down. Only the lower bound can be checked without flaking.
TEST_F(TimePosixTest, DelaySleepsAtLeastTheRoundedTime) {
	const struct {
		Uint32 usec;
		Uint64 at_least_usec;
	} cases[] = {
		{ 0, 1000 },
		{ 1, 1000 },
		{ 999, 1000 },
		{ 1000, 1000 },
		{ 2500, 2000 },
		{ 20000, 20000 },
	};
	TimePosix time;
	for (const auto &c : cases) {
		Uint64 start = time.get_ticks_usec();
		time.delay_usec(c.usec);
		EXPECT_GE(time.get_ticks_usec() - start, c.at_least_usec) << "delay_usec(" << c.usec << ")";
	}
}

// Once the counter is calibrated (or dropped) the ticks keep the monotonic
// clock's pace. Each clock's reads bracket the other's, so a test thread
// preempted at a bad moment widens the bounds rather than failing.
TEST_F(TimePosixTest, TicksKeepPaceWithTheMonotonicClock) {
	TimePosix time;
	time.delay_usec(30000); // past the calibration window
	time.get_ticks_usec(); // calibrates where the machine allows
	Uint64 outer_from = monotonic_usec();
	Uint64 from = time.get_ticks_usec();
	Uint64 inner_from = monotonic_usec();
	time.delay_usec(50000);
	Uint64 inner_to = monotonic_usec();
	Uint64 to = time.get_ticks_usec();
	Uint64 outer_to = monotonic_usec();
	// The rate error over 50 ms is below 1 us; the rest is rounding.
	EXPECT_GE(to - from + 3, inner_to - inner_from);
	EXPECT_LE(to - from, outer_to - outer_from + 3);
}

class ThreadsTimePosix : public EngineTest {
protected:
	// Whether any of four threads reading p_time, each until p_done(its
	// last value, its reads so far) holds, saw the ticks go back.
	template <typename Done>
	static bool went_back_on_four_threads(TimePosix &p_time, Done p_done) {
		std::atomic<bool> went_back(false);
		std::vector<std::thread> readers;
		for (int t = 0; t < 4; t++) {
			readers.emplace_back([&] {
				Uint64 last = p_time.get_ticks_usec();
				for (int reads = 0; !p_done(last, reads); reads++) {
					Uint64 now = p_time.get_ticks_usec();
					if (now < last)
						went_back = true;
					last = now;
				}
			});
		}
		for (std::thread &reader : readers)
			reader.join();
		return went_back;
	}
};

// The clock may be read from any thread.
TEST_F(ThreadsTimePosix, TicksNeverDecreaseOnAnyThread) {
	TimePosix time;
	EXPECT_FALSE(went_back_on_four_threads(time, [](Uint64, int p_reads) { return p_reads >= 20000; }));
}

// Readers on several threads cross the clock's switch to the counter.
TEST_F(ThreadsTimePosix, TicksNeverDecreaseAcrossCalibration) {
	TimePosix time;
	EXPECT_FALSE(went_back_on_four_threads(time, [](Uint64 p_last, int) { return p_last >= 40000; }));
}

} // namespace
