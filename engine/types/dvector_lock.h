#ifndef DVECTOR_LOCK_H
#define DVECTOR_LOCK_H

#include "types/dvector.h"

// Scoped direct access to a DVector's elements. The lock is released when
// the guard goes, also when an error of a script passes through the frame
// (a lock left behind would keep the block from ever being freed).
template <class T>
class DVectorReadLock {
	const DVector<T> &array;
	const T *elements;

public:
	const T *ptr() const { return elements; }

	explicit DVectorReadLock(const DVector<T> &p_array) :
			array(p_array) {
		array.read_lock();
		elements = array.read();
	}
	~DVectorReadLock() { array.unlock(); }
	DVectorReadLock(const DVectorReadLock &) = delete;
	DVectorReadLock &operator=(const DVectorReadLock &) = delete;
};

// Scoped reading of a DVector's elements with their count, taken with one
// call to the pool where size() and a DVectorReadLock make five: for short
// arrays read often (a level's rows). While it lives the block is locked,
// so writes through any copy sharing it are refused or go to a private
// copy, as under any lock. Nothing is locked, and the count is 0, for an
// empty array or a refused lock.
template <class T>
class DVectorReadView {
	const DVector<T> &array;
	int count = 0;
	const T *elements; // null exactly when nothing is locked

public:
	const T *ptr() const { return elements; }
	int size() const { return count; }

	explicit DVectorReadView(const DVector<T> &p_array) :
			array(p_array), elements(p_array.read_lock_sized(count)) {}
	~DVectorReadView() {
		if (elements)
			array.unlock();
	}
	DVectorReadView(const DVectorReadView &) = delete;
	DVectorReadView &operator=(const DVectorReadView &) = delete;
};

// Makes the elements private first (copy on write); ptr() is null when that
// could not be done.
template <class T>
class DVectorWriteLock {
	DVector<T> &array;
	T *elements;

public:
	T *ptr() const { return elements; }

	explicit DVectorWriteLock(DVector<T> &p_array) :
			array(p_array) {
		array.write_lock();
		elements = array.write();
	}
	~DVectorWriteLock() { array.unlock(); }
	DVectorWriteLock(const DVectorWriteLock &) = delete;
	DVectorWriteLock &operator=(const DVectorWriteLock &) = delete;
};

#endif
