// Objects lent to a Lua override for one call: their push.
#include "lua/lua_lent_push.h"

#include <tolua++.h>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_value_box.h"

namespace {

// Whether nothing in L knows p_object: no userdata in the class's cache at
// p_cache, no script fields kept for it.
bool is_unknown(lua_State *L, int p_cache, void *p_object) {
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, p_cache);
	bool unknown = lua_isnil(L, -1);
	lua_pop(L, 1);
	if (!unknown)
		return false;
	lua_push_kept_peers(L);
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, -2);
	unknown = !lua_istable(L, -1);
	lua_pop(L, 2);
	return unknown;
}

// With the class metatable at p_metatable and its cache above it, on top:
// replaces both with a new userdata of p_object, entered in the cache.
void make_userdata(lua_State *L, int p_metatable, void *p_object) {
	*(void **)lua_newuserdata(L, sizeof(void *)) = p_object;
	lua_pushlightuserdata(L, p_object);
	lua_pushvalue(L, -2);
	lua_rawset(L, p_metatable + 1);
	lua_pushvalue(L, p_metatable);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, -2);
	lua_replace(L, p_metatable);
	lua_settop(L, p_metatable);
	lua_give_fast_metatable(L, p_metatable);
}

} // namespace

bool lua_push_lent_object(lua_State *L, void *p_object, const char *p_type) {
	if (!p_object) {
		lua_pushnil(L);
		return false;
	}
	lua_enter_value_boxes(L, p_object);
	int metatable = lua_gettop(L) + 1;
	lua_push_static_class_metatable(L, p_type);
	if (lua_istable(L, metatable)) {
		lua_push_userdata_cache(L, metatable);
		if (lua_istable(L, metatable + 1) && is_unknown(L, metatable + 1, p_object)) {
			make_userdata(L, metatable, p_object);
			return true;
		}
	}
	lua_settop(L, metatable - 1);
	return lua_push_object_made(L, p_object, p_type);
}
