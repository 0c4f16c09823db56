#include "engine_test.h"

#include "drivers/posix/time_posix.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TimePosixTest : public EngineTest {};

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

class ThreadsTimePosix : public EngineTest {};

// The clock may be read from any thread.
TEST_F(ThreadsTimePosix, TicksNeverDecreaseOnAnyThread) {
	TimePosix time;
	std::atomic<bool> went_back(false);
	std::vector<std::thread> readers;
	for (int t = 0; t < 4; t++) {
		readers.emplace_back([&] {
			Uint64 last = time.get_ticks_usec();
			for (int i = 0; i < 20000; i++) {
				Uint64 now = time.get_ticks_usec();
				if (now < last)
					went_back = true;
				last = now;
			}
		});
	}
	for (std::thread &reader : readers)
		reader.join();
	EXPECT_FALSE(went_back);
}

} // namespace
