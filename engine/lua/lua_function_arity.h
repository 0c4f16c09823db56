#ifndef LUA_FUNCTION_ARITY_H
#define LUA_FUNCTION_ARITY_H

// How many of the arguments a call passes a function can read. A Lua
// function that takes no variable count (...) drops the arguments past the
// parameters it declares, so a caller that has an argument costly to make
// (one lent for the call) can leave it out when the function never sees it.
// Lua 5.1's API tells no parameter count; the function's dump, the public
// form of its prototype, does, and a function's prototype never changes, so
// it is read once per function kept.

#include <lua.hpp>

// With a function at p_index: how many of p_offered leading arguments it can
// read. p_offered where it may read them all: a C function, a function
// taking a variable count, or a dump this reader does not know.
int lua_visible_arguments(lua_State *L, int p_index, int p_offered);

#endif
