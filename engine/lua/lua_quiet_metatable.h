#ifndef LUA_QUIET_METATABLE_H
#define LUA_QUIET_METATABLE_H

// Quiet metatables: a second metatable of a bound class, without __gc, for
// the copies Lua holds inside their own userdata that need no cleanup
// (trivially destructible values, lua/lua_value_box.h). Lua keeps every
// userdata whose metatable has __gc one collection longer and calls its
// finalizer; for such a copy the finalizer has nothing to do, and that
// costs more than making the copy.
//
// The quiet metatable Q of a class metatable C is a twin of C
// (lua/lua_fast_metatable.h, lua_push_class_twin): C's events but __gc,
// tolua's "tolua_" entries (the shared cache of userdata by address),
// __metatable = C, C as its own metatable, C's name in the registry and
// C's bases in tolua_super; so a copy answers every type check, tolua.type,
// cast, lookup and error text as an object carrying C does. The engine's
// events of C (lookups, stores, operators) and the method closures of C
// accept Q as C itself. Tolua's "." entries (accessors, operators, the
// collector) stay in C alone, where tolua's walk through Q finds them.
//
// Invariant: only a quiet copy (LUA_BOX_QUIET_COPY) carries Q, and only
// while it has no collector entry: a copy handed to tolua's collection
// (tolua.takeownership) gets C back first (lua_use_class_metatable), so its
// entry is ended by C's collector.

#include <lua.hpp>

// Replaces the class metatable on top of the stack with its quiet metatable,
// made on first use.
void lua_to_quiet_metatable(lua_State *L);

// Puts the class metatable back on the userdata at p_object when it carries
// a quiet one; nothing for any other value.
void lua_use_class_metatable(lua_State *L, int p_object);

#endif
