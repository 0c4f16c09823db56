/*
 * Runs threads, mutexes and semaphores through the engine's general Thread, Mutex and Semaphore
 * interfaces with the SDL versions installed as defaults. The fixture installs them before each
 * test body, and the tests then get their objects from create(). Work for a second thread is a
 * Method set to a SignalTarget on the test's stack, so that thread has to be joined, by
 * wait_to_finish or by deleting it, before the target goes out of scope. The join is also what
 * lets the test read the target's plain fields afterwards.
 */
#include "engine_test.h"

#include "drivers/sdl/mutex_sdl.h"
#include "drivers/sdl/semaphore_sdl.h"
#include "drivers/sdl/thread_sdl.h"

#include <SDL/SDL.h>

#include <chrono>
#include <thread>

namespace {

class ThreadsSDL : public EngineTest {
protected:
	void SetUp() override {
		EngineTest::SetUp();
		// A static local is initialised once per process, so later tests reuse the first result.
		// The flag starts no SDL subsystem and keeps SDL from installing its handlers for fatal
		// signals.
		static bool sdl_ready = SDL_Init(SDL_INIT_NOPARACHUTE) == 0;
		ASSERT_TRUE(sdl_ready);
		Thread_SDL::make_default();
		Mutex_SDL::make_default();
		Semaphore_SDL::make_default();
	}
};

// What a thread's callback saw. Plain fields: wait_to_finish must order
// the thread's writes before the reads that follow it.
struct Recorder : SignalTarget {
	int calls = 0;
	int value = 0;
	Uint32 thread_id = 0;

	void run() {
		calls++;
		thread_id = Thread::get_thread_ID();
	}
	// Ends in run(), so a bound call is counted and its thread noted just like a direct one.
	void run_with(int p_value) {
		value = p_value;
		run();
	}
};

TEST_F(ThreadsSDL, RunsTheCallbackOnceOnItsOwnThread) {
	Recorder direct, bound;
	Method direct_callback;
	direct_callback.set(&direct, &Recorder::run);
	Method1<int> inner;
	inner.set(&bound, &Recorder::run_with);
	Method bound_callback;
	// Binding stores the 7 with the one-argument method, which leaves a callback without
	// arguments, the kind Thread::create is given here.
	bound_callback.bind(inner, 7);

	for (const Method *callback : { &direct_callback, &bound_callback }) {
		Thread *thread = Thread::create(*callback);
		ASSERT_NE(thread, nullptr);
		Thread::wait_to_finish(thread);
		// A second wait finds nothing left to join.
		Thread::wait_to_finish(thread);
		memdelete(thread);
	}

	EXPECT_EQ(direct.calls, 1);
	EXPECT_EQ(bound.calls, 1);
	EXPECT_EQ(bound.value, 7);
	// Zero is the field's starting value, so this shows that an id was stored before the next line
	// compares it with the test's own thread.
	EXPECT_NE(direct.thread_id, 0u);
	EXPECT_NE(direct.thread_id, Thread::get_thread_ID());
	expect_no_reports();
}

// Destroying a thread that still runs waits for its callback first.
TEST_F(ThreadsSDL, DeletingARunningThreadWaitsForIt) {
	struct Slow : SignalTarget {
		Semaphore *started;
		bool finished = false;
		void run() {
			// Posted before the sleep, so the test deletes the thread while the callback still has
			// about 50 ms to go.
			started->post();
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			finished = true;
		}
	} slow;
	slow.started = Semaphore::create();
	Method callback;
	callback.set(&slow, &Slow::run);

	Thread *thread = Thread::create(callback);
	ASSERT_NE(thread, nullptr);
	EXPECT_EQ(slow.started->wait(), OK);
	// There is no wait_to_finish here on purpose: only the join inside the deletion can make
	// finished true by the next line. The semaphore goes after it, since the callback uses it.
	memdelete(thread);
	EXPECT_TRUE(slow.finished);
	memdelete(slow.started);
	expect_no_reports();
}

TEST_F(ThreadsSDL, WaitToFinishRefusesOtherThreads) {
	struct NotSDL : Thread {
	} other;
	Thread::wait_to_finish(&other);
	expect_single_report("drivers/sdl/thread_sdl.cpp", "Condition ' !t ' failed.");
	Thread::wait_to_finish(nullptr);
	expect_single_report("drivers/sdl/thread_sdl.cpp", "Condition ' !t ' failed.");
}

TEST_F(ThreadsSDL, MutexIsRecursive) {
	Mutex *mutex = Mutex::create();
	ASSERT_NE(mutex, nullptr);
	mutex->lock();
	// With a mutex that is not recursive, this second lock would block the test forever.
	mutex->lock();
	mutex->unlock();
	mutex->unlock();

	// Fully released: another thread can take it now.
	struct Taker : SignalTarget {
		Mutex *mutex;
		bool took = false;
		void run() {
			mutex->lock();
			took = true;
			mutex->unlock();
		}
	} taker;
	taker.mutex = mutex;
	Method callback;
	callback.set(&taker, &Taker::run);
	Thread *thread = Thread::create(callback);
	ASSERT_NE(thread, nullptr);
	// If one unlock had not counted, the taker would never get the mutex and the test would hang
	// here rather than fail an expectation.
	Thread::wait_to_finish(thread);
	memdelete(thread);
	EXPECT_TRUE(taker.took);
	memdelete(mutex);
	expect_no_reports();
}

TEST_F(ThreadsSDL, MutexExcludesOtherThreads) {
	struct Counter : SignalTarget {
		Mutex *mutex;
		int count = 0; // guarded by mutex only
		void run() {
			for (int i = 0; i < 10000; i++) {
				mutex->lock();
				count++;
				mutex->unlock();
			}
		}
	} counter;
	counter.mutex = Mutex::create();
	ASSERT_NE(counter.mutex, nullptr);
	Method callback;
	callback.set(&counter, &Counter::run);

	Thread *threads[4];
	for (Thread *&thread : threads)
		thread = Thread::create(callback);
	// All four threads share one counter, so each must be joined before the count is read and the
	// mutex deleted. Four times 10000 gives 40000; an increment lost to a race would leave less.
	for (Thread *thread : threads) {
		Thread::wait_to_finish(thread);
		memdelete(thread);
	}
	EXPECT_EQ(counter.count, 40000);
	memdelete(counter.mutex);
	expect_no_reports();
}

TEST_F(ThreadsSDL, MutexTryLockAlwaysReportsAndFails) {
	Mutex *mutex = Mutex::create();
	ASSERT_NE(mutex, nullptr);
	// Nobody holds the mutex, so the refusal is not due to contention, and there is nothing to
	// unlock afterwards.
	EXPECT_FALSE(mutex->try_lock());
	expect_single_report("drivers/sdl/mutex_sdl.cpp", "SDL_mutex can't try_lock()!");
	memdelete(mutex);
}

TEST_F(ThreadsSDL, SemaphoreCounts) {
	Semaphore *semaphore = Semaphore::create();
	ASSERT_NE(semaphore, nullptr);
	EXPECT_EQ(semaphore->get(), 0);
	EXPECT_EQ(semaphore->try_wait(), ERR_TIMEOUT);

	EXPECT_EQ(semaphore->post(), OK);
	EXPECT_EQ(semaphore->post(), OK);
	EXPECT_EQ(semaphore->get(), 2);
	// Two posts made the count 2; try_wait takes it to 1 and wait to 0, so neither has to block.
	EXPECT_EQ(semaphore->try_wait(), OK);
	EXPECT_EQ(semaphore->wait(), OK);
	EXPECT_EQ(semaphore->get(), 0);
	EXPECT_EQ(semaphore->try_wait(), ERR_TIMEOUT);
	memdelete(semaphore);
	expect_no_reports();
}

// A timed wait that gets nothing answers ERR_TIMEOUT, never sooner than
// asked (SDL's own timed wait answers -1 here).
TEST_F(ThreadsSDL, WaitWithTimeoutTimesOutNoEarlierThanAsked) {
	Semaphore *semaphore = Semaphore::create();
	ASSERT_NE(semaphore, nullptr);
	// For -5 and 0 the lower bound holds trivially; they check that the call returns at all. Taken
	// as an unsigned number of milliseconds, -5 would be a wait of some 49 days.
	for (int msec : { -5, 0, 1, 10, 25 }) {
		auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(semaphore->wait_with_timeout(msec), ERR_TIMEOUT) << msec << " ms";
		auto waited = std::chrono::steady_clock::now() - start;
		EXPECT_GE(waited, std::chrono::milliseconds(msec)) << msec << " ms";
	}
	semaphore->post();
	EXPECT_EQ(semaphore->wait_with_timeout(10), OK);
	EXPECT_EQ(semaphore->get(), 0);
	memdelete(semaphore);
	expect_no_reports();
}

// Counts handed from one thread to another all arrive: every post wakes
// exactly one wait, timed or not.
TEST_F(ThreadsSDL, SemaphoreHandsCountsAcrossThreads) {
	struct Producer : SignalTarget {
		Semaphore *semaphore;
		int produced = 0; // written before each post, read after each wait
		void run() {
			for (int i = 0; i < 1000; i++) {
				produced++;
				semaphore->post();
			}
		}
	} producer;
	producer.semaphore = Semaphore::create();
	ASSERT_NE(producer.semaphore, nullptr);
	Method callback;
	callback.set(&producer, &Producer::run);

	Thread *thread = Thread::create(callback);
	ASSERT_NE(thread, nullptr);
	for (int i = 0; i < 1000; i++) {
		// Even turns use the timed wait and odd ones the plain wait, 500 of each. Ten minutes is
		// long enough that a timeout points to a lost count, not a slow machine.
		Error err = i % 2 ? producer.semaphore->wait() : producer.semaphore->wait_with_timeout(600000);
		ASSERT_EQ(err, OK) << "wait " << i;
	}
	Thread::wait_to_finish(thread);
	memdelete(thread);
	EXPECT_EQ(producer.produced, 1000);
	// A thousand posts against a thousand successful waits leave nothing over; a higher count
	// would mean a wait returned without taking one.
	EXPECT_EQ(producer.semaphore->get(), 0);
	memdelete(producer.semaphore);
	expect_no_reports();
}

} // namespace
