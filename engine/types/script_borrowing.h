#ifndef SCRIPT_BORROWING_H
#define SCRIPT_BORROWING_H

#include "types/script_lending.h"

// Objects the engine keeps a pointer to but did not make (the installed main
// loop, which a script may have created). While a ScriptBorrowed holds one,
// the object is lent (a script's `delete` is refused with a report) and the
// script layer keeps a reference to its userdata, so collection never frees
// it. When the object is destroyed anyway (from engine code, or as its
// script state closes), its destructor's script_detach() clears every holder
// of it, and the holders read null from then on. Main thread only.

// Set by the script layer while a script state is open: p_keep true takes
// one more reference to the userdata of the object at p_object, false drops
// one. Null means nothing to keep.
typedef void (*ScriptKeepHook)(const void *p_object, bool p_keep);
inline ScriptKeepHook script_keep_hook = nullptr;

// The common part of every holder: the live holders form one list, walked
// when an object is destroyed.
class ScriptBorrowedBase {
	static ScriptBorrowedBase *live_head;
	ScriptBorrowedBase *live_prev = nullptr;
	ScriptBorrowedBase *live_next = nullptr;

	const void *address = nullptr; // the held object's pointer as handed in
	const void *lending_address = nullptr; // what script_lend knows it by

protected:
	void hold(const void *p_address, const void *p_lending_address);
	void let_go();
	const void *held_address() const { return address; }

public:
	// Called by script_detach for an object being destroyed: every holder of
	// p_object lets go of it.
	static void forget(const void *p_object);

	ScriptBorrowedBase();
	ScriptBorrowedBase(const ScriptBorrowedBase &) = delete;
	ScriptBorrowedBase &operator=(const ScriptBorrowedBase &) = delete;
	~ScriptBorrowedBase();
};

// A borrowed pointer to a T; null when nothing is held or what was held is
// gone.
template <class T>
class ScriptBorrowed : public ScriptBorrowedBase {
public:
	// Lets go of the previous object, then holds p_object (null holds none).
	void set(T *p_object) {
		let_go();
		if (p_object)
			hold(p_object, script_lending_address(p_object));
	}
	T *get() const { return static_cast<T *>(const_cast<void *>(held_address())); }
	T *operator->() const { return get(); }
	explicit operator bool() const { return held_address() != nullptr; }
};

#endif
