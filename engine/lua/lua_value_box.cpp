// Copies held inside their own userdata.
#include "lua/lua_value_box.h"

#include <tolua++.h>

#include "lua/lua_object_boxes.h"

void *lua_new_value_box(lua_State *L, size_t p_size) {
	void **slot = static_cast<void **>(lua_newuserdata(L, LUA_VALUE_BOX_OFFSET + p_size));
	*slot = nullptr;
	return reinterpret_cast<char *>(slot) + LUA_VALUE_BOX_OFFSET;
}

void lua_finish_value_box(lua_State *L, const char *p_type, bool p_collect) {
	int box = lua_gettop(L);
	void **slot = static_cast<void **>(lua_touserdata(L, box));
	luaL_getmetatable(L, p_type);
	bool registered_type = lua_istable(L, -1);
	if (!registered_type) {
		lua_settop(L, box - 1);
		lua_pushnil(L);
	}
	ERR_FAIL_COND(!registered_type);
	*slot = reinterpret_cast<char *>(slot) + LUA_VALUE_BOX_OFFSET;
	int metatable = lua_gettop(L);
	lua_pushvalue(L, metatable);
	lua_setmetatable(L, box);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, box);
	lua_push_userdata_cache(L, metatable);
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, *slot);
		lua_pushvalue(L, box);
		lua_rawset(L, -3);
	}
	lua_settop(L, box);
	if (p_collect)
		lua_register_gc_top(L);
}

bool lua_is_value_box(lua_State *L, int p_index, const void *p_object) {
	if (lua_type(L, p_index) != LUA_TUSERDATA || lua_objlen(L, p_index) <= LUA_VALUE_BOX_OFFSET)
		return false;
	char *userdata = static_cast<char *>(lua_touserdata(L, p_index));
	return p_object && userdata + LUA_VALUE_BOX_OFFSET == p_object && *reinterpret_cast<void **>(userdata) == p_object;
}
