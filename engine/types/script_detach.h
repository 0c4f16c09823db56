#ifndef SCRIPT_DETACH_H
#define SCRIPT_DETACH_H

#include "types/script_borrowing.h"

// Objects that scripts can hold but do not own (engine objects are owned
// through their references; these are not IObj) call script_detach(this)
// from their destructors, so that a script still holding one gets an
// "invalid 'self'" error instead of reaching freed memory, and engine
// holders that borrowed one let go of it. The script layer
// sets the hook while a script state is open; null means nothing to do.
typedef void (*ScriptDetachHook)(void *p_object);
inline ScriptDetachHook script_detach_hook = nullptr;

// An object lent to a script for one call whose userdata only the loan
// knows (lua/tolua_base.h, LuaLentObject). The loans open on a thread form
// a stack through `outer`, innermost first: each lives in the frame of the
// call it lends to, so they end in the reverse order they began, and a
// loan's depth (1 for the outermost) is its own among the open ones. end()
// detaches the object's userdata; the loan then holds no object.
struct ScriptLoan {
	void *object = nullptr;
	void (*end)(ScriptLoan *p_loan) = nullptr;
	ScriptLoan *outer = nullptr;
	int depth = 0; // 0 until the loan opens
};
inline thread_local ScriptLoan *script_innermost_loan = nullptr;

inline void script_detach(void *p_object) {
	ScriptBorrowedBase::forget(p_object);
	for (ScriptLoan *loan = script_innermost_loan; loan; loan = loan->outer)
		if (loan->object == p_object)
			loan->end(loan);
	if (script_detach_hook)
		script_detach_hook(p_object);
}

// An object its engine owner let go of without destroying it (a frame a
// container removed): if a script handed it over, Lua owns it again. The
// script layer sets the hook while a script state is open.
typedef void (*ScriptReturnHook)(void *p_object);
inline ScriptReturnHook script_return_hook = nullptr;

inline void script_return(void *p_object) {
	if (script_return_hook)
		script_return_hook(p_object);
}

#endif
