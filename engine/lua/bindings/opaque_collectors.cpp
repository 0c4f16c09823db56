/*
 * Hooks a collector into a registered type's metatable, using a raw set past metamethods.
 */
#include "lua/bindings/opaque_collectors.h"

void set_collector(lua_State *L, const char *p_type, lua_CFunction p_collector) {
	luaL_getmetatable(L, p_type);
	if (lua_istable(L, -1)) {
		lua_pushstring(L, ".collector");
		lua_pushcfunction(L, p_collector);
		lua_rawset(L, -3);
	}
	lua_pop(L, 1);
}
