#ifndef LUA_LENT_PUSH_H
#define LUA_LENT_PUSH_H

// Objects the engine hands to a Lua override by address for one call (a
// list to fill, a record to read). Lua keeps nothing of a lent object past
// the call: its new userdata is detached when the call returns, so only
// what the call itself needs is made for it (lua/tolua_base.h,
// LuaLentObject).

#include <lua.hpp>

// Pushes p_object (nil for null) as its bound type p_type, a text of static
// storage, and answers whether the userdata is new. One Lua already has (a
// script's own, a copy among the call's arguments) is handed out as
// lua_push_object hands it out, and so is an object whose script fields
// engine code keeps. Any other gets a new userdata, a box of kind
// LUA_BOX_LENT (lua/lua_value_box.h) whose first word is the object as in
// any userdata tolua makes, with its class's fast metatable where the class
// has one, and an entry in tolua's cache, so that a push of the same
// address during the call hands out this userdata. No detach table records
// it: the state holds it at p_place, a number no other open loan uses,
// until lua_end_lent_object, which its loan calls when the call returns or
// when the object is destroyed during the call (types/script_detach.h).
bool lua_push_lent_object(lua_State *L, void *p_object, const char *p_type, int p_place);

// Detaches the new userdata lua_push_lent_object held at p_place, so that a
// script that kept it gets "invalid 'self'", and lets it go. One that was
// handed to tolua's collection or owns views goes through the whole
// detachment (lua_detach_usertype); any other only leaves its cache.
void lua_end_lent_object(lua_State *L, int p_place);

// Notes that the userdata at p_index owns a recorded view (lua/lua_views.h):
// a lent one then ends through the whole detachment, which detaches the
// view too. Nothing for any other value.
void lua_note_view_owner(lua_State *L, int p_index);

#endif
