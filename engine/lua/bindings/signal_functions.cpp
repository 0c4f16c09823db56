#include "lua/bindings/signal_functions.h"

#include <cstdio>
#include <tolua++.h>

#include "lua/lua_values.h"
#include "lua/lua_number.h"
#include "lua/lua_signal_handler_tessary.h"
#include "types/signals/signals.h"

namespace {

// The signal in the userdata at p_index; null for nil and, reported, for any
// value that is not a signal of a type the handlers connect.
SignalBase *lua_to_signal(lua_State *L, int p_index) {
	if (lua_isnoneornil(L, p_index))
		return nullptr;
	String type = lua_usertype_name(L, p_index);
	SignalBase *signal = type.empty() ? nullptr : LuaSignalHandler__tessary::get_signal_base(tolua_tousertype(L, p_index, nullptr), type);
	ERR_FAIL_COND_V(!signal, nullptr);
	return signal;
}

// take_ref's reference is kept in the registry of each state under this
// address, so a state never frees a reference taken in another one.
const char kept_ref_key = 0;

int get_kept_ref(lua_State *L) {
	lua_pushlightuserdata(L, (void *)&kept_ref_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	int ref = lua_isnumber(L, -1) ? (int)lua_tointeger(L, -1) : LUA_NOREF;
	lua_pop(L, 1);
	return ref;
}

void set_kept_ref(lua_State *L, int p_ref) {
	lua_pushlightuserdata(L, (void *)&kept_ref_key);
	lua_pushinteger(L, p_ref);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

// Raises p_error as tolua's argument error, naming the first surplus
// position, when there are more than p_count arguments.
void check_no_more_than(lua_State *L, int p_count, const char *p_error) {
	tolua_Error err;
	if (!tolua_isnoobj(L, p_count + 1, &err))
		tolua_error(L, p_error, &err);
}

} // namespace

String lua_usertype_name(lua_State *L, int p_index) {
	if (lua_type(L, p_index) != LUA_TUSERDATA || !lua_getmetatable(L, p_index))
		return String();
	lua_rawget(L, LUA_REGISTRYINDEX);
	String name = lua_type(L, -1) == LUA_TSTRING ? lua_to_string(L, -1) : String();
	lua_pop(L, 1);
	return name;
}

int global_disconnect_signal(lua_State *L) {
	SignalBase *signal = lua_to_signal(L, 1);
	int id = lua_gettop(L) >= 2 ? lua_number_to_integer<int>(lua_tonumber(L, 2)) : -1;
	if (!signal || id < 0) {
		lua_pushstring(L, "Invalid parameters to SignalBase::disconnect");
		return lua_error(L);
	}
	signal->disconnect(id);
	return 0;
}

int get_registry(lua_State *L) {
	check_no_more_than(L, 0, "#ferror in function 'get_registry'.");
	lua_pushvalue(L, LUA_REGISTRYINDEX);
	return 1;
}

int take_ref(lua_State *L) {
	check_no_more_than(L, 1, "#ferror in function 'take_ref'.");
	lua_settop(L, 1); // an absent value is nil
	int old_ref = get_kept_ref(L);
	if (old_ref != LUA_NOREF) {
		printf("unref %i\n", old_ref);
		luaL_unref(L, LUA_REGISTRYINDEX, old_ref);
	}
	set_kept_ref(L, luaL_ref(L, LUA_REGISTRYINDEX));
	return 0;
}

int use_ref(lua_State *L) {
	check_no_more_than(L, 0, "#ferror in function 'use_ref'.");
	int ref = get_kept_ref(L);
	if (ref == LUA_NOREF)
		lua_pushnil(L);
	else
		lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
	return 1;
}
