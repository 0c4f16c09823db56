/*
 * Forwards thread calls to three platform hooks, each tested first, so a missing one yields null,
 * 0 or no wait.
 */
#include "os/thread.h"

Thread::CreateFunc Thread::create_func = nullptr;
Thread::GetIDFunc Thread::get_thread_ID_func = nullptr;
Thread::WaitToFinishFunc Thread::wait_to_finish_func = nullptr;

Thread *Thread::create(const Method &p_callback, const Settings &p_settings) {
	// Null without a report: callers such as Resolver can work without threads.
	if (!create_func)
		return nullptr;
	return create_func(p_callback, p_settings);
}

Uint32 Thread::get_thread_ID() {
	if (!get_thread_ID_func)
		return 0;
	return get_thread_ID_func();
}

void Thread::wait_to_finish(Thread *p_thread) {
	if (wait_to_finish_func)
		wait_to_finish_func(p_thread);
}

Thread::~Thread() {
}
