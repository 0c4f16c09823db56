#ifndef LUA_VIEWS_H
#define LUA_VIEWS_H

// Views: objects pushed by address from inside another object, such as the
// field plane.normal or the array element face.vertex[1]. While a script
// holds a view, the view's userdata keeps its owner's userdata alive (so Lua
// never collects the object the view points into), and detaching the owner
// (`delete`, or the engine destroying it) detaches its views too, so a later
// use raises "invalid 'self'" instead of reaching freed memory.

#include <lua.hpp>

#include "lua/lua_object_boxes.h"

// Records the userdata at p_view as a view into the object of the userdata at
// p_owner. Nothing happens unless both are userdata.
void lua_bind_view(lua_State *L, int p_owner, int p_view);

// Whether the userdata at p_index was recorded as a view.
bool lua_is_view(lua_State *L, int p_index);

// Detaches every view recorded for the userdata at p_owner (and their views
// in turn). lua_detach_usertype calls this.
void lua_detach_views(lua_State *L, int p_owner);

// Registers the array variable p_name in the class table on top of the
// stack, as tolua_array does, but with an accessor that holds its owner's
// userdata from the moment it is made (its ".owner"), so an accessor a
// script keeps without indexing it keeps the owner alive too.
void lua_array_variable(lua_State *L, const char *p_name, lua_CFunction p_get, lua_CFunction p_set);

// The object behind the array accessor in slot 1 of a generated array getter
// or setter, whose ".self" address is on top of the stack; it is replaced by
// the owner's userdata the accessor holds. Raises "invalid 'self' in
// accessing variable 'p_variable'" when that owner no longer holds the
// object (deleted, or an accessor a script made by hand).
void *lua_array_owner(lua_State *L, const char *p_variable);

// Pushes p_field, a plain object (never an engine object) inside the object
// at p_owner, as a view of type p_type.
void lua_push_view(lua_State *L, int p_owner, void *p_field, const char *p_type);

// Element views: elements of a container that detaches each element it
// removes once a script has seen one (types/list.h: a record inside an
// element). Such a view keeps its owner alive as any view does, but is not
// recorded among the owner's views: the owner's end reaches it through the
// container's own detachment.

// Pushes p_element, an element inside the object at p_owner, as an element
// view of type p_type.
void lua_push_element_view(lua_State *L, int p_owner, void *p_element, const char *p_type);

#endif
