#include "lua/lua_test_support.h"
#include "lua/os_services_test_support.h"

#include "os/mutex.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "types/signals/method.h"

// Scripts start native threads and share their mutexes and semaphores with
// them. No binding makes a Method from Lua, so the test hands scripts the
// Methods of a native worker.

namespace {

const int COUNT = 1000000;

// The native side: adds to its counter under the script's mutex, or posts
// the script's semaphore. The locks are the scripts'; the counter is only
// touched under the mutex.
struct Worker : SignalTarget {
	Mutex *mutex = nullptr;
	Semaphore *semaphore = nullptr;
	int counter = 0;

	void count() {
		for (int i = 0; i < COUNT; i++) {
			mutex->lock();
			counter++;
			mutex->unlock();
		}
	}
	void post() { semaphore->post(); }
};

class ThreadsLua : public LuaTest {
protected:
	OsServicesForScripts services;
	Worker worker;
	Method count_method;
	Method post_method;

	void SetUp() override {
		LuaTest::SetUp();
		count_method.set(&worker, &Worker::count);
		post_method.set(&worker, &Worker::post);
		// Lent, not owned: Method has no collector.
		tolua_pushusertype(L, &count_method, "Method");
		lua_setglobal(L, "count_method");
		tolua_pushusertype(L, &post_method, "Method");
		lua_setglobal(L, "post_method");
	}

	template <class T>
	T *global(const char *p_name, const char *p_type) {
		lua_getglobal(L, p_name);
		T *object = static_cast<T *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
		EXPECT_NE(object, nullptr) << p_type;
		return object;
	}
};

TEST_F(ThreadsLua, ACountUnderTheScriptsMutexIsExact) {
	ASSERT_EQ(run("m = Mutex:create()"), "");
	worker.mutex = global<Mutex>("m", "Mutex");
	ASSERT_EQ(run("t = Thread:create(count_method) "
				  "taken = 0 for i = 1, 2000 do m:lock() taken = taken + 1 m:unlock() end "
				  "Thread:wait_to_finish(t) t:delete() m:delete()"),
			"");
	EXPECT_EQ(worker.counter, COUNT);
	EXPECT_EQ(eval("taken"), "2000");
	expect_no_reports();
}

TEST_F(ThreadsLua, AThreadsPostWakesTheScriptsWait) {
	ASSERT_EQ(run("s = Semaphore:create()"), "");
	worker.semaphore = global<Semaphore>("s", "Semaphore");
	ASSERT_EQ(run("t = Thread:create(post_method, Thread.Settings()) woke = s:wait() "
				  "Thread:wait_to_finish(t) t:delete() left = s:get() s:delete()"),
			"");
	EXPECT_EQ(eval("woke .. ' ' .. left"), "0 0");
}

// delete of a running thread waits for it: the Method copy it runs from is
// freed only after the thread is done.
TEST_F(ThreadsLua, DeleteRightAfterCreateWaitsForTheThread) {
	ASSERT_EQ(run("m = Mutex:create()"), "");
	worker.mutex = global<Mutex>("m", "Mutex");
	ASSERT_EQ(run("t = Thread:create(count_method) t:delete() m:delete()"), "");
	EXPECT_EQ(worker.counter, COUNT);
}

TEST_F(ThreadsLua, TheScriptsThreadIdIsTheMainThreads) {
	EXPECT_EQ(eval("Thread:get_thread_ID()"), std::to_string(Thread::get_thread_ID()));
	EXPECT_EQ(eval("Thread:get_thread_ID() == Thread:get_thread_ID()"), "true");
	EXPECT_NE(eval("select(2, pcall(Thread.create, Thread, count_method, nil))").find("'[no object]' expected"), std::string::npos);
}

} // namespace
