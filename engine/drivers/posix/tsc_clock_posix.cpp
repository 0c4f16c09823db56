#include "drivers/posix/tsc_clock_posix.h"

#include <ctime>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

std::atomic<Uint64> last_clock_id(0);

Uint64 read_monotonic_nsec() {
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return Uint64(ts.tv_sec) * 1000000000 + Uint64(ts.tv_nsec);
}

#if defined(__x86_64__)
// Unfenced: a read may move a few instructions across its neighbours,
// which a microsecond clock cannot see.
Uint64 read_tsc() {
	return __rdtsc();
}

// CPUID 0x80000007, EDX bit 8: the counter keeps one rate in every power
// state, so it measures time rather than work.
bool tsc_is_invariant() {
	unsigned eax, ebx, ecx, edx;
	return __get_cpuid(0x80000007, &eax, &ebx, &ecx, &edx) && (edx & (1u << 8));
}
#endif

// Between 1 MHz (coarser would lose microseconds) and 100 GHz; a counter
// that went backwards wraps far above.
bool plausible_rate(Uint64 p_counted, Uint64 p_nsec) {
	return p_counted >= p_nsec / 1000 && p_counted / 100 <= p_nsec;
}

} // namespace

TscClockPosix::Sources TscClockPosix::machine_sources() {
	Sources machine = { nullptr, read_monotonic_nsec };
#if defined(__x86_64__)
	if (tsc_is_invariant())
		machine.counter = read_tsc;
#endif
	return machine;
}

TscClockPosix::TscClockPosix(const Sources &p_sources) :
		sources(p_sources),
		id(++last_clock_id),
		start(sources.counter ? take_narrowest_sample() : Sample{ 0, sources.monotonic_nsec(), 0 }),
		start_usec(start.nsec / 1000),
		state(sources.counter ? WAITING : MONOTONIC),
		next_try_nsec(start.nsec + CALIBRATION_NSEC) {
}

TscClockPosix::Sample TscClockPosix::take_sample() const {
	Uint64 before = sources.monotonic_nsec();
	Uint64 counter = sources.counter();
	Uint64 after = sources.monotonic_nsec();
	return { counter, before + (after - before) / 2, after - before };
}

// The rate's error follows the widths of both samples; a preempted one
// would hold calibration back.
TscClockPosix::Sample TscClockPosix::take_narrowest_sample() const {
	Sample best = take_sample();
	for (int i = 0; i < 2; i++) {
		Sample other = take_sample();
		if (other.width_nsec < best.width_nsec)
			best = other;
	}
	return best;
}

Uint64 TscClockPosix::monotonic_usec() {
	Uint64 now = sources.monotonic_nsec();
	if (state.load(std::memory_order_relaxed) == WAITING && now >= next_try_nsec.load(std::memory_order_relaxed))
		try_calibration();
	return now / 1000 - start_usec;
}

// One read at a time calibrates; the others go on with the monotonic clock.
void TscClockPosix::try_calibration() {
	int waiting = WAITING;
	if (!state.compare_exchange_strong(waiting, CALIBRATING, std::memory_order_acquire))
		return;
	state.store(calibrate(take_sample()), std::memory_order_release);
}

TscClockPosix::State TscClockPosix::calibrate(const Sample &p_now) {
	// Each sample's counter was read within half its width of its time.
	Uint64 needed = (start.width_nsec + p_now.width_nsec) / 2 * RATE_ERROR_INVERSE;
	if (needed > MAX_CALIBRATION_NSEC && ++bad_samples > BAD_SAMPLES_ALLOWED)
		return MONOTONIC;
	Uint64 elapsed = p_now.nsec - start.nsec;
	if (elapsed < needed) {
		// A sample interrupted on the way asks for far longer than the
		// next one will: look again soon rather than when it says.
		next_try_nsec.store(MIN(start.nsec + needed, p_now.nsec + RETRY_NSEC), std::memory_order_relaxed);
		return WAITING;
	}
	Uint64 counted = p_now.counter - start.counter;
	if (!plausible_rate(counted, elapsed) || !counter_is_cheaper())
		return MONOTONIC;
	usec_per_count = Uint64(((unsigned __int128)elapsed << FRACTION_BITS) / ((unsigned __int128)counted * 1000));
	// At or after every value this thread has read, so the counter
	// continues from there.
	anchor_counter = p_now.counter;
	anchor_usec = p_now.nsec / 1000 - start_usec;
	return COUNTING;
}

// A hypervisor may trap the counter, making each read cost more than the
// clock it is meant to replace. The best of a few rounds each, so that a
// core still waking up or an interruption does not decide.
bool TscClockPosix::counter_is_cheaper() const {
	Uint64 counter_best = UINT64_MAX, monotonic_best = UINT64_MAX;
	for (int round = 0; round < SELF_CHECK_ROUNDS; round++) {
		Uint64 from = sources.monotonic_nsec();
		for (int i = 0; i < SELF_CHECK_READS; i++)
			sources.counter();
		Uint64 counted = sources.monotonic_nsec();
		for (int i = 0; i < SELF_CHECK_READS; i++)
			sources.monotonic_nsec();
		Uint64 clocked = sources.monotonic_nsec();
		counter_best = MIN(counter_best, counted - from);
		monotonic_best = MIN(monotonic_best, clocked - counted);
	}
	return counter_best < monotonic_best;
}
