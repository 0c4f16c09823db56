#ifndef LUA_KEPT_TEXT_H
#define LUA_KEPT_TEXT_H

// Texts from Lua that the engine keeps by pointer after the call returns (a
// memory block's description, which its pool stores as given).

#include <lua.hpp>

// The string argument at p_index (p_default for none or nil) as a copy that
// lives as long as the process: a Lua string's bytes go with the string
// once it is collected. Equal texts share one copy, so the copies grow
// with the number of distinct texts, not with the calls. Main thread only,
// like every script.
const char *lua_kept_text(lua_State *L, int p_index, const char *p_default);

#endif
