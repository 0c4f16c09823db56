#ifndef THREAD_H
#define THREAD_H

#include "types/signals/method.h"
#include "types/typedefs.h"

// A thread running one callback. The platform registers how threads are
// made, identified and joined; without registration no thread can be made.
class Thread {
public:
	enum Priority {
		PRIORITY_HIGH = 0,
		PRIORITY_NORMAL = 1,
		PRIORITY_LOW = 2,
	};

	struct Settings {
		int priority;
		Settings() :
				priority(PRIORITY_NORMAL) {}
	};

	typedef Thread *(*CreateFunc)(const Method &p_callback, const Settings &p_settings);
	typedef Uint32 (*GetIDFunc)();
	typedef void (*WaitToFinishFunc)(Thread *p_thread);

protected:
	static CreateFunc create_func;
	static GetIDFunc get_thread_ID_func;
	static WaitToFinishFunc wait_to_finish_func;

public:
	// Starts a thread that calls p_callback once and ends when it returns.
	// The caller owns the result: wait_to_finish it, then memdelete it.
	// Null when the platform registered no threads.
	static Thread *create(const Method &p_callback, const Settings &p_settings = Settings());
	// Id of the calling thread; 0 when the platform registered none.
	static Uint32 get_thread_ID();
	// Blocks until p_thread's callback has returned.
	static void wait_to_finish(Thread *p_thread);

	virtual ~Thread();
};

#endif
