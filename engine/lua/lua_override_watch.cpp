#include "lua/lua_override_watch.h"

#include "lua/lua_manager.h"

std::atomic<uint64_t> LuaOverrideWatch::generation{ 1 };

int LuaOverrideWatch::watched_newindex(lua_State *L) {
	luaL_checktype(L, 1, LUA_TTABLE);
	lua_settop(L, 3);
	lua_rawset(L, 1);
	changed();
	return 0;
}

// As the base library's rawset, texts included.
int LuaOverrideWatch::watched_rawset(lua_State *L) {
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checkany(L, 2);
	luaL_checkany(L, 3);
	lua_settop(L, 3);
	lua_rawset(L, 1);
	changed();
	return 1;
}

// As the base library's setmetatable, texts included.
int LuaOverrideWatch::watched_setmetatable(lua_State *L) {
	int type = lua_type(L, 2);
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_argcheck(L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");
	if (luaL_getmetafield(L, 1, "__metatable"))
		luaL_error(L, "cannot change a protected metatable");
	lua_settop(L, 2);
	lua_setmetatable(L, 1);
	changed();
	return 1;
}

// tolua's setpeer (upvalue 1), whose texts name no function, called as it is.
int LuaOverrideWatch::watched_setpeer(lua_State *L) {
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	changed();
	return lua_gettop(L);
}

bool LuaOverrideWatch::is_watched(lua_State *L, int p_index) {
	if (!lua_getmetatable(L, p_index))
		return false;
	lua_pushliteral(L, "__newindex");
	lua_rawget(L, -2);
	bool watched = lua_tocfunction(L, -1) == watched_newindex;
	lua_pop(L, 2);
	return watched;
}

void LuaOverrideWatch::replace_function(lua_State *L, int p_table, const char *p_name, lua_CFunction p_function, bool p_keep_original) {
	if (p_keep_original) {
		lua_getfield(L, p_table, p_name);
		lua_pushcclosure(L, p_function, 1);
	} else
		lua_pushcfunction(L, p_function);
	lua_setfield(L, p_table, p_name);
}

void LuaOverrideWatch::open(lua_State *L) {
	LuaManager::retop guard(L);
	replace_function(L, LUA_GLOBALSINDEX, "rawset", watched_rawset, false);
	replace_function(L, LUA_GLOBALSINDEX, "setmetatable", watched_setmetatable, false);
	lua_getglobal(L, "tolua");
	if (lua_istable(L, -1))
		replace_function(L, lua_gettop(L), "setpeer", watched_setpeer, true);
	lua_getglobal(L, "class");
	if (!lua_istable(L, -1)) {
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, "class");
	}
	lua_pushcfunction(L, watched_newindex);
	lua_setfield(L, -2, "watched_newindex");
}
