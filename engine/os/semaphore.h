#ifndef SEMAPHORE_H
#define SEMAPHORE_H

#include "types/error_list.h"

// A counting semaphore starting at 0. Waits answer OK when they took one
// count, ERR_TIMEOUT when a try or timed wait found none, and
// ERR_CANT_AQUIRE_RESOURCE when the platform call failed.
class Semaphore {
protected:
	typedef Semaphore *(*CreateFunc)();
	static CreateFunc create_func;

public:
	virtual Error wait() = 0;
	virtual Error try_wait() = 0;
	// Waits at most p_msec milliseconds (a negative time counts as 0).
	virtual Error wait_with_timeout(int p_msec) = 0;
	virtual Error post() = 0;
	// The current count.
	virtual int get() const = 0;

	// A new semaphore owned by the caller (memdelete it); null, with a
	// report, when the platform registered none.
	static Semaphore *create();

	virtual ~Semaphore();
};

#endif
