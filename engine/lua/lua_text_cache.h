#ifndef LUA_TEXT_CACHE_H
#define LUA_TEXT_CACHE_H

// Text arguments of bound calls, and text results of overrides, without a
// UTF-8 decode on every call. The same few short strings (property paths,
// setting names, keys) come back call after call, and a Lua string never
// changes and never moves: each Lua state keeps the String made for each of
// a few recent ones met twice, found by the address of the string's bytes. The cache holds the strings it answers for
// (so no other string can take their address), and Strings share their
// characters, so the answer is a counted copy, written to as any copy is.

#include <lua.hpp>

#include "types/string/ustring.h"

// lua_to_string(L, p_index): the same text, taken from the cache for a
// short string seen before.
String lua_to_text(lua_State *L, int p_index);

#endif
