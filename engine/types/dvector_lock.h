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
