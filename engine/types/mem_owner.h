#ifndef MEM_OWNER_H
#define MEM_OWNER_H

#include "os/memory.h"

// Owns one object made with memnew and memdeletes it when the owner goes
// out of scope, on every return and also when a Lua error unwinds through
// the frame as an exception. Holds null or the only owning pointer to the
// object; moving hands the object over, copying is not allowed.
template <class T>
class MemOwner {
	T *object = nullptr;

public:
	MemOwner() = default;
	explicit MemOwner(T *p_object) :
			object(p_object) {}
	MemOwner(MemOwner &&p_other) :
			object(p_other.release()) {}
	MemOwner &operator=(MemOwner &&p_other) {
		reset(p_other.release());
		return *this;
	}
	MemOwner(const MemOwner &) = delete;
	MemOwner &operator=(const MemOwner &) = delete;
	~MemOwner() { reset(); }

	T *get() const { return object; }
	T *operator->() const { return object; }
	T &operator*() const { return *object; }
	explicit operator bool() const { return object != nullptr; }

	// Gives up ownership without destroying the object.
	T *release() {
		T *held = object;
		object = nullptr;
		return held;
	}

	// Destroys the held object, if any, and owns p_object instead.
	void reset(T *p_object = nullptr) {
		T *old = object;
		object = p_object;
		if (old)
			memdelete(old);
	}
};

#endif
