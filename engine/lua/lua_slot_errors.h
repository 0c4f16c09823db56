#ifndef LUA_SLOT_ERRORS_H
#define LUA_SLOT_ERRORS_H

// A slot's error carried out to the script call that emitted the signal.
//
// A signal emitted inside a bound function a script called (the main thread
// is running a C function) runs all its slots, each protected, and ends
// cleanly. The first slot error is kept and raised in the main thread when
// that C function returns, after every engine frame of the call has
// completed, so the script's pcall receives it with its own message. The
// raise comes from a return hook: a Lua error may only start where Lua
// itself runs, never in the middle of engine code.
//
// Rules of the wait:
// - with no function running on the main thread (an emission driven by the
//   engine alone) nothing can receive the error: the caller prints it;
// - the same inside a loop the engine drives (types/engine_drives.h) for
//   the emissions of the loop itself; a script call the loop reaches (an
//   override calling the engine) gets the errors of its own emissions;
// - slots run on the main thread, so for a script running in a coroutine
//   the error waits for the resume that runs it;
// - one error waits at a time: a later slot error during the same call, or
//   inside a call it makes, is printed by the caller instead;
// - a call whose return is never seen (left by another error, or run by
//   the collector, whose calls Lua hides from hooks) cannot receive its
//   error: it is printed when the engine notices, at the next return at or
//   below that call's depth or at the next slot error;
// - a hook the program had installed keeps receiving its events and is put
//   back when the error goes.

struct lua_State;

// Whether an error of a slot called now on the main thread p_main can wait
// for the return of the C function running there.
bool lua_slot_error_can_wait(lua_State *p_main);

// Whether an error of every slot called from here is printed by its caller,
// however the slots before it ended: no function runs on the main thread
// p_main, or the engine drives a loop from this depth. This holds for as
// long as the caller's frame does.
bool lua_slot_errors_are_printed(lua_State *p_main);

// With a slot's error value on top of p_main's stack (popped), and
// lua_slot_error_can_wait true: keeps it to be raised when the C function
// running on p_main returns.
void lua_slot_error_wait(lua_State *p_main);

#endif
