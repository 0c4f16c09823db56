#ifndef CHECKED_RUNTIME_H
#define CHECKED_RUNTIME_H

#include <lua.hpp>

// Checked versions of the tolua runtime functions a script can reach with
// any arguments, installed by the binding package once every class is
// registered, and again by each package opened on its own after that (for
// its classes; what is installed already stays as it is). They give tolua's
// own results for the calls tolua expects and a Lua error (or nil) for the
// rest, never a crash. The fast __index and __newindex
// (lua/lua_class_events.h) go in front of the checked ones.
// - tolua.cast(object, type) casts only along the class hierarchy (to a base
//   or a derived class of the object's current type); any other cast, or a
//   value that is no bound object, gives nil.
// - the class metamethods __gc, __index and __newindex, called by hand,
//   raise "invalid 'self' in function '__gc'" (and so on) for a self that
//   is no bound object (or class table, for the lookups) and the argument
//   error for a missing key; a __gc called by hand on a live object also
//   detaches its userdata, which then reads as a deleted object.
// - a class's ".collector" runs only for the userdata being collected; called
//   by hand it raises "invalid 'self' in function '.collector'" (it would
//   free an object Lua still holds).
void install_checked_runtime(lua_State *L);

#endif
