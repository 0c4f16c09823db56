/*
 * Registers type names with tolua and maintains its records of what Lua owns. Handing over enters
 * an object for collection only when its metatable has a collector function. Detaching works in
 * the other direction: it clears the object's address from the tolua_gc table and from the
 * userdata cache, then nulls the userdata's slot.
 */
#include "lua/lua_types.h"

// The type names each generated package uses, null-ended.
#define BINDINGS_PACKAGE(m_name) extern const char *const tolua_##m_name##_type_names[];
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE

namespace {

const char *const *const package_type_names[] = {
#define BINDINGS_PACKAGE(m_name) tolua_##m_name##_type_names,
#include "lua/bindings_sequence.inc"
#undef BINDINGS_PACKAGE
};



// Pushes the table of addresses to userdata that tolua keeps for the class
// hierarchy of the metatable at p_metatable.
void push_userdata_cache(lua_State *L, int p_metatable) {
	// p_metatable must be an absolute index, since the key pushed here would shift a relative one.
	lua_pushstring(L, "tolua_ubox");
	lua_rawget(L, p_metatable);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		lua_pushstring(L, "tolua_ubox");
		lua_rawget(L, LUA_REGISTRYINDEX);
	}
}

} // namespace

void register_usertypes(lua_State *L) {
	for (const char *const *names : package_type_names)
		for (; *names; names++)
			tolua_usertype(L, *names); // a name two packages use stays as first made
}

void lua_register_gc_top(lua_State *L) {
	int top = lua_gettop(L);
	if (lua_type(L, top) != LUA_TUSERDATA)
		return;
	bool has_collector = false;
	if (lua_getmetatable(L, top)) {
		lua_pushstring(L, ".collector");
		lua_rawget(L, -2);
		has_collector = lua_isfunction(L, -1);
	}
	lua_settop(L, top);
	ERR_FAIL_COND(!has_collector);
	tolua_register_gc(L, top);
}

void lua_detach_usertype(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	void **slot = (void **)lua_touserdata(L, p_index);
	// An already detached userdata stops here, so detaching twice is harmless.
	if (!slot || !*slot)
		return;
	void *object = *slot;
	int top = lua_gettop(L);
	lua_pushstring(L, "tolua_gc");
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, object);
		lua_pushnil(L);
		lua_rawset(L, -3);
	}
	if (lua_getmetatable(L, p_index)) {
		push_userdata_cache(L, lua_gettop(L));
		if (lua_istable(L, -1)) {
			lua_pushlightuserdata(L, object);
			lua_rawget(L, -2);
			// Another userdata may be cached for the same address; its entry stays.
			if (lua_rawequal(L, -1, p_index)) {
				lua_pushlightuserdata(L, object);
				lua_pushnil(L);
				// The cached value, key and nil lie above the cache table, putting it at -4.
				lua_rawset(L, -4);
			}
		}
	}
	lua_settop(L, top);
	*slot = nullptr;
}
