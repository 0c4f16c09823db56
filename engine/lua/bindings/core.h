#ifndef BINDINGS_CORE_H
#define BINDINGS_CORE_H

#include <lua.hpp>

// Hand-written entries of the core package (core.pkg): the members the
// generator cannot make (tolua_handwritten) and global functions.

// IAPI call(self, method, values...): calls the object's call with the
// method name and the further values as a List<Variant>, and returns its
// result. The generated overload that takes a List<Variant> falls back to
// it.
int iapi_call(lua_State *L);

// bw_and(numbers...) and bw_or(numbers...): the bits of the arguments, each
// truncated toward zero to its low 32 bits, combined from all bits set (and)
// or none (or); the result is the signed 32-bit value. A non-numeric argument
// raises the auxiliary library's argument error.
int bw_and(lua_State *L);
int bw_or(lua_State *L);

// variant_tostring(value): the engine's text for anything a Variant holds; a
// table, nil, an absent argument and any value a Variant cannot hold go to
// the global old_tostring (Lua's own tostring, saved by the globals library).
int variant_tostring(lua_State *L);

// is_engine_owned(value): true when value is an object the engine owns and
// only lends to scripts (lua/lua_ownership.h), which Lua must never free;
// false for anything else.
int is_engine_owned(lua_State *L);

// Gives collectors to the objects core's bindings hand to Lua under type
// names without a class of their own: the Variant getters' "DVector<String>",
// "DVector<double>" and "IObjRef" copies (which release their elements or
// reference), and the const record copies a list's indexing gives. Run
// once the packages are registered.
void core_register_collectors(lua_State *L);

#endif
