#ifndef LUA_FAST_METATABLE_H
#define LUA_FAST_METATABLE_H

// Fast metatables: a second metatable of a bound class whose __index is the
// class table itself, so that looking up a method on an object without a
// peer is a table lookup inside Lua's VM rather than a call of the class's
// __index event.
//
// The fast metatable F of a class metatable C holds every field of C (its
// events, collector, userdata cache...) with __index = C, so a lookup reads
// C raw and what C lacks goes to the __index event of C's base with C as
// the object (lua/lua_class_events.h walks the bases for it), and
// __metatable = C, so getmetatable(object) answers the class as before.
// F's own metatable is C: tolua's walk from an object's metatable passes
// through C. The registry maps F to C's name as it maps C, and tolua_super
// maps F to C's bases and C itself.
//
// Only a class none of whose levels has bound variables or element
// accessors (".get", ".set", ".geti", ".seti": their getters need the object,
// which a table __index never passes) and that is no Lua__ wrapper (whose
// objects take a peer at once) has one.
//
// Invariant: an object carries F only while its environment is tolua's
// no-peer mark (or a handle's box table without script fields). Every path that gives an object a peer puts C back first
// (lua_use_full_metatable): a peer must be searched before the class.

#include <lua.hpp>

// Gives the userdata at p_object the fast metatable of its class when it
// has no peer and its class qualifies; nothing otherwise.
void lua_give_fast_metatable(lua_State *L, int p_object);

// The same for an element handle whose environment, its box table, holds no
// script field yet (lua/lua_element_handles.h): its container puts the
// class metatable back on every handle when the first field is stored.
void lua_give_fast_metatable_to_handle(lua_State *L, int p_handle);

// Puts the class metatable back on the userdata at p_object when it carries
// a fast one; nothing for any other value. Call before giving it a peer.
void lua_use_full_metatable(lua_State *L, int p_object);

// Pushes the peer of the userdata at p_object. One without (its environment
// tolua's no-peer mark) first gets a new empty table as its peer, and its
// class metatable back, so the peer is searched.
void lua_push_peer_made(lua_State *L, int p_object);

// Pushes a new twin of the class metatable at p_class: a table holding the
// class's events ("__..."), tolua's "tolua_" entries and, with
// p_dot_entries, its "." entries, whose own metatable is the class (tolua's
// walk from an object's metatable passes through the class), with
// __metatable = the class (getmetatable(object) answers the class), named
// as the class in the registry and mapped in tolua_super to the class's
// bases and the class itself: tolua's checks, casts and pushes take an
// object carrying the twin for one of the class. The fast metatable is
// one, the quiet metatable of copies (lua/lua_quiet_metatable.h) another.
void lua_push_class_twin(lua_State *L, int p_class, bool p_dot_entries);

// Whether the class metatable at p_class qualifies for a fast metatable
// (made then, when it has none yet).
bool lua_has_fast_metatable(lua_State *L, int p_class);

#endif
