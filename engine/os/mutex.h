#ifndef MUTEX_H
#define MUTEX_H

// A lock the owning thread may take again while holding it; every lock needs
// its unlock. The platform registers the implementation that create makes.
class Mutex {
protected:
	typedef Mutex *(*CreateFunc)();
	static CreateFunc create_func;

public:
	virtual void lock() = 0;
	virtual void unlock() = 0;
	virtual bool try_lock() = 0;

	// A new mutex owned by the caller (memdelete it); null, with a report,
	// when the platform registered none.
	static Mutex *create();

	virtual ~Mutex();
};

#endif
