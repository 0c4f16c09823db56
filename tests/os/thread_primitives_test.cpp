/*
 * Checks what thread, mutex and semaphore calls do when no platform has registered its functions.
 * The fixture holds a guard that empties the static function pointers and later restores them.
 * Creating a mutex or semaphore then gives null with one report, while the thread calls stay
 * silent.
 */
#include "engine_test.h"

#include "os/mutex.h"
#include "os/semaphore.h"
#include "os/thread.h"

namespace {

// Takes away whatever platform is registered for the life of the object, so
// the "nothing registered" behaviour can be seen in any test order.
class NoPlatform : Thread, Mutex, Semaphore {
	// These initialisers run before the constructor's body, so they save the registered pointers
	// before that body clears them.
	Thread::CreateFunc thread_create = Thread::create_func;
	Thread::GetIDFunc thread_id = Thread::get_thread_ID_func;
	Thread::WaitToFinishFunc thread_wait = Thread::wait_to_finish_func;
	Mutex::CreateFunc mutex_create = Mutex::create_func;
	Semaphore::CreateFunc semaphore_create = Semaphore::create_func;

	// No test calls these overrides; they only give the inherited virtual methods bodies.
	void lock() override {}
	void unlock() override {}
	bool try_lock() override { return false; }
	Error wait() override { return OK; }
	Error try_wait() override { return OK; }
	Error wait_with_timeout(int p_msec) override { return OK; }
	Error post() override { return OK; }
	int get() const override { return 0; }

public:
	NoPlatform() {
		Thread::create_func = nullptr;
		Thread::get_thread_ID_func = nullptr;
		Thread::wait_to_finish_func = nullptr;
		Mutex::create_func = nullptr;
		Semaphore::create_func = nullptr;
	}
	~NoPlatform() override {
		Thread::create_func = thread_create;
		Thread::get_thread_ID_func = thread_id;
		Thread::wait_to_finish_func = thread_wait;
		Mutex::create_func = mutex_create;
		Semaphore::create_func = semaphore_create;
	}
};

class ThreadsWithoutPlatform : public EngineTest {
protected:
	// As a fixture member it is built before SetUp and destroyed after TearDown, so the pointers
	// come back even when a test fails.
	NoPlatform no_platform;
};

TEST_F(ThreadsWithoutPlatform, MutexCreateReportsAndAnswersNull) {
	EXPECT_EQ(Mutex::create(), nullptr);
	expect_single_report("os/mutex.cpp", "Condition ' !create_func ' failed. returned: 0");
}

TEST_F(ThreadsWithoutPlatform, SemaphoreCreateReportsAndAnswersNull) {
	EXPECT_EQ(Semaphore::create(), nullptr);
	expect_single_report("os/semaphore.cpp", "Condition ' !create_func ' failed. returned: 0");
}

TEST_F(ThreadsWithoutPlatform, ThreadFunctionsDoNothingSilently) {
	struct Target : SignalTarget {
		bool ran = false;
		void run() { ran = true; }
	} target;
	Method callback;
	callback.set(&target, &Target::run);

	EXPECT_EQ(Thread::create(callback), nullptr);
	EXPECT_EQ(Thread::get_thread_ID(), 0u);
	Thread::wait_to_finish(nullptr);
	// The callback must not run on the caller's thread as a fallback either.
	EXPECT_FALSE(target.ran);
	expect_no_reports();
}

} // namespace
