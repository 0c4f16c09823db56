#ifndef LUA_CLASS_EVENTS_H
#define LUA_CLASS_EVENTS_H

// The engine's __index and __newindex events of the bound classes, in front
// of the checked events that front tolua's, giving their results for the
// common lookups without their string work.
//
// Each is a closure whose first LUA_CLASS_EVENT_FALLBACK_UPVALUES upvalues
// are those of the event it fronts (its fallback), then the class
// metatable, the name of tolua's accessor table (".get" or ".set"), the
// fallback's C function and the addresses __index compares an object's
// header with (lua/lua_userdata_header.h): the common case, a userdata of
// the class without a peer (or an element handle whose box table holds no
// script field, lua/lua_element_handles.h) asked for a method of the class,
// is told from the header without pushing the object's metatable or
// environment. The fallback runs in the event's own frame with its
// upvalues in the same places, so its errors read as before. Only a string
// key on an object whose metatable is the event's class is served here;
// anything else (a key that reads as a number, a lookup by hand on another
// value, an array variable) goes to the fallback, which finds the same. The
// table of a class with a fast metatable (lua/lua_fast_metatable.h) is
// served too: a fast object's lookup that missed in its class table comes
// here with that table as the object, and goes on down the bases. So is a
// copy carrying the class's quiet metatable, as an object of the class.
//
// - __index: the object's peer, then down the metatables (the class's, then
//   its bases') a value stored under the key or a bound variable's getter,
//   called on (object, key) as tolua calls it; in a frame of its own only
//   where it may raise (a deleted object), so its error reads as before.
// - __newindex: down the metatables a bound variable's setter, called as
//   tolua calls it (object, value); without one, the value goes to the
//   object's peer (made when missing) as tolua stores it, after a fast
//   object got its class metatable back. A peer whose class's own
//   __newindex is the override watch's (lua/lua_override_watch.h) takes
//   the value raw, and a new key is reported to the watch, as that
//   __newindex does, without its call. Whether any level has an accessor
//   table at all is remembered per class while the levels stay as they
//   were, so a script's field on an object of a class without setters goes
//   to the peer without the walk.

#include <lua.hpp>

const int LUA_CLASS_EVENT_FALLBACK_UPVALUES = 2;

// Put the events in front of the ones the class metatable on top of the
// stack holds, closures of p_fallback.
void lua_install_class_index(lua_State *L, lua_CFunction p_fallback);
void lua_install_class_newindex(lua_State *L, lua_CFunction p_fallback);

// Makes the events of the class metatable on top of the stack serve objects
// carrying its quiet metatable (lua/lua_quiet_metatable.h), at the address
// p_quiet, as objects carrying the class metatable: the quiet metatable
// holds these same events.
void lua_accept_quiet_class_events(lua_State *L, const void *p_quiet);

// Whether the class metatable on top of the stack has the __index event
// already, as its own field.
bool lua_has_class_index(lua_State *L);
// Whether it is this event, made for that very metatable: a lookup through
// an object carrying it then reads the object's peer and that metatable's
// own fields first, as a read of the metatable raw can tell ahead of it.
bool lua_has_own_class_index(lua_State *L);

#endif
