// Quiet metatables of bound classes: copies that Lua collects without a finalizer.
#include "lua/lua_quiet_metatable.h"

#include "lua/lua_class_events.h"
#include "lua/lua_fast_metatable.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_operator_events.h"

namespace {

// registry[&quiet_of_key]: class metatable -> its quiet metatable. Class
// metatables live as long as their state, so the table holds both strongly.
char quiet_of_key;

// Pushes the quiet metatable of the class at p_class (absolute), made now.
void make_quiet(lua_State *L, int p_class) {
	lua_push_class_twin(L, p_class, false);
	const int quiet = lua_gettop(L);
	lua_pushliteral(L, "__gc");
	lua_pushnil(L);
	lua_rawset(L, quiet);
	lua_accept_class_twin(L, p_class, quiet, LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE);
	lua_pushvalue(L, p_class);
	lua_accept_quiet_class_events(L, lua_topointer(L, quiet));
	lua_accept_quiet_operands(L, quiet);
	lua_pop(L, 1);
}

// Pushes what the table of quiet metatables holds for the table at
// p_class (absolute), nil for none; the table of quiet metatables stays
// below it.
void push_quiet_entry(lua_State *L, int p_class) {
	lua_push_registry_table(L, &quiet_of_key, nullptr);
	lua_pushvalue(L, p_class);
	lua_rawget(L, -2);
}

} // namespace

void lua_to_quiet_metatable(lua_State *L) {
	const int metatable = lua_gettop(L);
	push_quiet_entry(L, metatable);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		make_quiet(L, metatable);
		lua_pushvalue(L, metatable);
		lua_pushvalue(L, -2);
		lua_rawset(L, metatable + 1);
	}
	lua_replace(L, metatable);
	lua_settop(L, metatable);
}

void lua_use_class_metatable(lua_State *L, int p_object) {
	p_object = lua_absolute_index(L, p_object);
	const int top = lua_gettop(L);
	if (lua_type(L, p_object) == LUA_TUSERDATA && lua_getmetatable(L, p_object) && lua_getmetatable(L, top + 1)) {
		push_quiet_entry(L, top + 2);
		if (lua_rawequal(L, -1, top + 1)) {
			lua_pushvalue(L, top + 2);
			lua_setmetatable(L, p_object);
		}
	}
	lua_settop(L, top);
}
