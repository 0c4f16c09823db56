#ifndef LUA_OWNERSHIP_H
#define LUA_OWNERSHIP_H

#include <lua.hpp>

// Objects a script hands over to the engine and gets back. A Lua-owned
// object (one with an entry in tolua's "tolua_gc" table) passed where the
// engine takes ownership (a parameter marked `tolua_handed_over` in a
// package) leaves Lua's collection; its entry moves to the registry table
// of handed-over objects, by the object's address. When the engine lets go
// of it without destroying it (a container removing a child,
// script_return in types/script_detach.h) the entry moves back, so Lua owns
// and collects the object again; when the engine destroys it the entry is
// forgotten. Nothing here raises a Lua error, and every function leaves the
// stack as it found it. Main thread only.

// Creates the registry table of handed-over objects; once per state.
void lua_open_ownership(lua_State *L);

// The engine kept the object of the userdata at p_index (p_taken, the
// callee's own answer): a Lua-owned one leaves Lua's collection. Nothing
// happens for anything else (nil, an engine-owned object, a refused call).
void lua_hand_over(lua_State *L, int p_index, bool p_taken);

// The engine let go of p_object: if a script of L handed it over, Lua owns
// it again (a userdata is made for it if Lua no longer has one, which the
// next collection frees when nothing refers to it).
void lua_take_back(lua_State *L, void *p_object);

// p_object is being destroyed: a handed-over entry of it is forgotten.
void lua_forget_handed_over(lua_State *L, void *p_object);

// Whether the engine owns the object of the userdata at p_index and only
// lends it to scripts: a view into another object (a field, a list's
// element), an object lent or borrowed by the engine
// (types/script_lending.h), or one a script handed over. Lua must never free
// such an object. False for anything else, a deleted object included.
bool lua_is_engine_owned(lua_State *L, int p_index);

// Whether a call with an owning parameter kept the object it was given, as
// the callee answers it. The classes that take ownership declare overloads
// beside their bindings; this default trusts a call that returned.
inline bool lua_ownership_taken(const void *, const void *) {
	return true;
}

#endif
