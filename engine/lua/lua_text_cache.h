#ifndef LUA_TEXT_CACHE_H
#define LUA_TEXT_CACHE_H

// Text arguments of bound calls, and text results of overrides, without a
// UTF-8 decode on every call; text arguments of overrides without a new
// Lua string on every call. The same few short strings (property paths,
// setting names, keys) come back call after call, and a Lua string never
// changes and never moves: each Lua state keeps the String made for each of
// a few recent ones met twice, found by the address of the string's bytes,
// and the Lua string made for each of a few recent Strings pushed twice,
// found by the address of the String's shared characters. The cache holds
// the strings and Strings it answers for (so no other one can take their
// address), and Strings share their characters and copy them before a
// change, so an answer read is a counted copy, written to as any copy is,
// and a kept String's characters never change.

#include <lua.hpp>

#include "types/string/ustring.h"

// lua_to_string(L, p_index): the same text, taken from the cache for a
// short string seen before.
String lua_to_text(lua_State *L, int p_index);

// lua_push_string(L, p_text): the same string, taken from the cache for a
// short text whose characters were pushed before (the property names an
// override is handed call after call come from one kept String each).
void lua_push_text(lua_State *L, const String &p_text);

#endif
