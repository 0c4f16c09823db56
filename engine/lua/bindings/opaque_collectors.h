#ifndef OPAQUE_COLLECTORS_H
#define OPAQUE_COLLECTORS_H

// Collectors for types the packages use only by name (handles, method
// pointers, container instantiations): tolua registers no collector for them,
// so a value a script owns would leak without one set by hand.

#include <lua.hpp>
#include <tolua++.h>

#include "lua/lua_object_boxes.h"

// Frees the T held by the userdata at index 1 the way generated collectors do.
template <class T>
int collect_opaque(lua_State *L) {
	lua_collect_usertype(L, static_cast<T *>(tolua_tousertype(L, 1, nullptr)));
	return 0;
}

// Makes p_collector the collector of registered type p_type; does nothing
// when p_type is not registered.
void set_collector(lua_State *L, const char *p_type, lua_CFunction p_collector);

#endif
