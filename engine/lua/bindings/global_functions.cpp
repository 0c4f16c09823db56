/*
 * Gives scripts bitwise "and" and "or" over any number of 32-bit arguments, and a tostring that
 * prints engine variants itself and leaves other values to the global old_tostring.
 */
#include "lua/bindings/global_functions.h"

#include "lua/lua_conversions.h"
#include "lua/lua_number.h"

namespace {

Sint32 bit_argument(lua_State *L, int p_arg) {
	if (!lua_isnumber(L, p_arg))
		luaL_typerror(L, p_arg, "number");
	return lua_number_to_integer<Sint32>(lua_tonumber(L, p_arg));
}

} // namespace

int bw_and(lua_State *L) {
	// All bits set changes nothing under "and", so no arguments give -1, and 12 with 10 gives 8.
	Sint32 bits = -1;
	for (int i = 1; i <= lua_gettop(L); i++)
		bits &= bit_argument(L, i);
	lua_pushnumber(L, bits);
	return 1;
}

int bw_or(lua_State *L) {
	Sint32 bits = 0;
	for (int i = 1; i <= lua_gettop(L); i++)
		bits |= bit_argument(L, i);
	lua_pushnumber(L, bits);
	return 1;
}

int variant_tostring(lua_State *L) {
	lua_settop(L, 1); // an absent argument is nil
	tolua_Error error;
	// Nil and tables take the old path before the variant test is even asked.
	if (lua_isnil(L, 1) || lua_istable(L, 1) || !lua_is_variant(L, 1, &error)) {
		lua_getfield(L, LUA_GLOBALSINDEX, "old_tostring");
		lua_pushvalue(L, 1);
		lua_call(L, 1, 1);
		return 1;
	}
	lua_push_string(L, lua_to_variant(L, 1).get_string());
	return 1;
}
