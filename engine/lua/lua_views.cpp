// Views into other objects: owner links and detachment with the owner.
#include "lua/lua_views.h"

#include <cstdio>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_lent_push.h"
#include "lua/lua_registry_keys.h"

namespace {

// registry[&owner_key]: view userdata -> owner userdata, weak keys (a view
// keeps its owner, nothing keeps a view). registry[VIEW_SETS_KEY]
// (lua/lua_registry_keys.h): owner userdata -> set of its views, weak keys
// at both levels; absent until the state records its first view.
char owner_key;

// Whether a state of the process ever recorded a view (Lua runs on the main
// thread only). Until one has, no userdata owns a view, and detaching one
// reads no table: most programs never record one.
bool view_recorded;

// Pushes the table of sets of views, made when p_create; else nil where the
// state never recorded a view.
void push_view_sets(lua_State *L, bool p_create) {
	if (!p_create) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, VIEW_SETS_KEY);
		return;
	}
	view_recorded = true;
	lua_push_registry_table(L, VIEW_SETS_KEY, "k");
}

// With the table of sets of views on top, replaces it with the set of the
// userdata at p_owner, made where it has none.
void take_views_of(lua_State *L, int p_owner) {
	lua_pushvalue(L, p_owner);
	lua_rawget(L, -2);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_new_weak_table(L, "k");
		lua_pushvalue(L, p_owner);
		lua_pushvalue(L, -2);
		lua_rawset(L, -4);
	}
	lua_remove(L, -2);
}

// With the table of sets of views on top, detaches each view of the
// userdata at p_owner (and their views in turn).
void detach_each_view(lua_State *L, int p_owner) {
	ERR_FAIL_COND(!lua_checkstack(L, 6));
	int top = lua_gettop(L);
	lua_pushvalue(L, p_owner);
	lua_rawget(L, top);
	if (lua_istable(L, top + 1)) {
		// Detaching changes no key of this set, so the walk stays valid.
		lua_pushnil(L);
		while (lua_next(L, top + 1)) {
			lua_pop(L, 1);
			lua_detach_usertype(L, -1);
		}
	}
	lua_settop(L, top);
}

bool holds(lua_State *L, int p_index, void *p_object) {
	return lua_type(L, p_index) == LUA_TUSERDATA && *(void **)lua_touserdata(L, p_index) == p_object;
}

// The getter of an array variable: (object, key) -> the accessor, a table
// with the object's address (".self") and userdata (".owner") whose
// metatable is the array's (upvalue 1), kept in the object's peer under the
// key, where later reads find it first, as tolua keeps its own accessors.
int array_getter(lua_State *L) {
	void *userdata = lua_touserdata(L, 1);
	lua_settop(L, 2);
	lua_createtable(L, 0, 2);
	lua_pushliteral(L, ".self");
	lua_pushlightuserdata(L, userdata ? *static_cast<void **>(userdata) : nullptr);
	lua_rawset(L, 3);
	lua_pushliteral(L, ".owner");
	lua_pushvalue(L, 1);
	lua_rawset(L, 3);
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_setmetatable(L, 3);
	if (lua_type(L, 1) == LUA_TUSERDATA) {
		lua_push_peer_made(L, 1);
		lua_pushvalue(L, 2);
		lua_pushvalue(L, 3);
		lua_rawset(L, -3);
	}
	lua_settop(L, 3);
	return 1;
}

} // namespace

void lua_array_variable(lua_State *L, const char *p_name, lua_CFunction p_get, lua_CFunction p_set) {
	tolua_array(L, p_name, p_get, p_set);
	lua_pushliteral(L, ".get");
	lua_rawget(L, -2);
	lua_pushstring(L, p_name);
	lua_pushvalue(L, -1);
	lua_rawget(L, -3);
	lua_pushcclosure(L, array_getter, 1);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

bool lua_is_view(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	lua_push_registry_table(L, &owner_key, "k");
	lua_pushvalue(L, p_index);
	lua_rawget(L, -2);
	bool view = !lua_isnil(L, -1);
	lua_pop(L, 2);
	return view;
}

void lua_bind_view(lua_State *L, int p_owner, int p_view) {
	p_owner = lua_absolute_index(L, p_owner);
	p_view = lua_absolute_index(L, p_view);
	if (lua_type(L, p_owner) != LUA_TUSERDATA || lua_type(L, p_view) != LUA_TUSERDATA)
		return;
	ERR_FAIL_COND(!lua_checkstack(L, 6));
	int top = lua_gettop(L);
	lua_push_registry_table(L, &owner_key, "k");
	lua_pushvalue(L, p_view);
	lua_pushvalue(L, p_owner);
	lua_rawset(L, -3);
	push_view_sets(L, true);
	take_views_of(L, p_owner);
	lua_pushvalue(L, p_view);
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	lua_settop(L, top);
	lua_note_view_owner(L, p_owner);
}

void lua_detach_views(lua_State *L, int p_owner) {
	if (!view_recorded)
		return;
	p_owner = lua_absolute_index(L, p_owner);
	push_view_sets(L, false); // one slot, which every caller has spare
	if (lua_istable(L, -1))
		detach_each_view(L, p_owner);
	lua_pop(L, 1);
}

void *lua_array_owner(lua_State *L, const char *p_variable) {
	void *object = lua_touserdata(L, -1);
	lua_pop(L, 1);
	lua_pushliteral(L, ".owner");
	lua_rawget(L, 1);
	if (!object || !holds(L, -1, object)) {
		char message[128];
		snprintf(message, sizeof(message), "invalid 'self' in accessing variable '%s'", p_variable);
		tolua_error(L, message, nullptr);
	}
	return object;
}

void lua_push_view(lua_State *L, int p_owner, void *p_field, const char *p_type) {
	p_owner = lua_absolute_index(L, p_owner);
	lua_push_object(L, p_field, p_type);
	lua_bind_view(L, p_owner, lua_gettop(L));
}

void lua_push_element_view(lua_State *L, int p_owner, void *p_element, const char *p_type) {
	p_owner = lua_absolute_index(L, p_owner);
	lua_push_object(L, p_element, p_type);
	if (lua_type(L, p_owner) != LUA_TUSERDATA || lua_type(L, -1) != LUA_TUSERDATA)
		return;
	lua_push_registry_table(L, &owner_key, "k");
	lua_pushvalue(L, -2);
	lua_pushvalue(L, p_owner);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}
