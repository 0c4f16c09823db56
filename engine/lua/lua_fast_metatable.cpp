// Fast metatables of bound classes: method lookups inside Lua's VM.
#include "lua/lua_fast_metatable.h"

#include <cstring>
#include <tolua++.h>

#include "lua/lua_class_events.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"

namespace {

// Registry tables, by these variables' addresses: class metatable -> its
// fast metatable (false for a class that has none; weak keys, since any
// table a class's events are called on is asked about), and fast
// metatable -> its class metatable.
char fast_of_key;
char full_of_key;

// Deeper class chains than this are refused (a loop made by hand).
const int LEVEL_LIMIT = 64;

const char *const ACCESSOR_KEYS[] = { ".get", ".set", ".geti", ".seti" };

bool has_accessors(lua_State *L, int p_level) {
	for (const char *key : ACCESSOR_KEYS) {
		lua_pushstring(L, key);
		lua_rawget(L, p_level);
		bool found = !lua_isnil(L, -1);
		lua_pop(L, 1);
		if (found)
			return true;
	}
	return false;
}

// Whether the class metatable at p_class (absolute) and every base of it
// have no accessors and the engine's __index event, which answers the
// misses of a fast lookup.
bool levels_qualify(lua_State *L, int p_class) {
	lua_pushvalue(L, p_class);
	for (int depth = 0; depth < LEVEL_LIMIT; depth++) {
		int level = lua_gettop(L);
		if (has_accessors(L, level) || !lua_has_class_index(L)) {
			lua_pop(L, 1);
			return false;
		}
		if (!lua_getmetatable(L, level)) {
			lua_pop(L, 1);
			return true;
		}
		lua_remove(L, level);
	}
	lua_pop(L, 1);
	return false;
}

// Whether the table at p_class (absolute) is a bound class that is no Lua__
// wrapper, whose levels qualify.
bool qualifies(lua_State *L, int p_class) {
	lua_pushvalue(L, p_class);
	lua_rawget(L, LUA_REGISTRYINDEX);
	const char *name = lua_tostring(L, -1);
	const char *last_colon = name ? strrchr(name, ':') : nullptr;
	bool wrapper = name && strncmp(last_colon ? last_colon + 1 : name, "Lua__", 5) == 0;
	lua_pop(L, 1);
	return name && !wrapper && levels_qualify(L, p_class);
}

// Whether the field under the key on top of p_class's walk (lua_next) is
// one Lua or tolua reads from an object's metatable: events ("__..."),
// tolua's entries ("tolua_ubox"), and, with p_dot_entries, tolua's "."
// entries (".collector", operators). Methods stay in the class alone, where
// a script that replaces one replaces it for every object.
bool is_twin_field(lua_State *L, bool p_dot_entries) {
	const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
	return strncmp(key, "__", 2) == 0 || (p_dot_entries && key[0] == '.') || strncmp(key, "tolua_", 6) == 0;
}

int count_twin_fields(lua_State *L, int p_class, bool p_dot_entries) {
	int count = 0;
	lua_pushnil(L);
	while (lua_next(L, p_class)) {
		count += is_twin_field(L, p_dot_entries);
		lua_pop(L, 1);
	}
	return count;
}

// Copies those fields of p_class (absolute) into the table on top.
void copy_events(lua_State *L, int p_class, bool p_dot_entries) {
	int twin = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, p_class)) {
		if (is_twin_field(L, p_dot_entries)) {
			lua_pushvalue(L, -2);
			lua_insert(L, -2);
			lua_rawset(L, twin);
		} else
			lua_pop(L, 1);
	}
}

// Pushes a twin table sized for every field it gets, with __index stored
// first: Lua looks __index up in an object's metatable on every method
// call, and a key stored first in a table that never grows stays at the
// head of its hash chain (later keys that collide are linked behind it), so
// that lookup reads one node. Filled in walk order, a grown table can leave
// it several nodes down its chain.
void push_twin_table(lua_State *L, int p_class, bool p_dot_entries) {
	const int own_fields = 1; // __metatable
	lua_createtable(L, 0, count_twin_fields(L, p_class, p_dot_entries) + own_fields);
	lua_pushliteral(L, "__index");
	lua_pushvalue(L, -1);
	lua_rawget(L, p_class);
	lua_rawset(L, -3);
}

// tolua_super[twin] = a copy of tolua_super[class] with the class's own
// name: an object carrying either metatable is of the class and its bases.
void map_super(lua_State *L, int p_class, int p_twin) {
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	int super = lua_gettop(L);
	lua_newtable(L);
	lua_pushvalue(L, p_class);
	lua_rawget(L, super);
	if (lua_istable(L, -1)) {
		lua_pushnil(L);
		while (lua_next(L, -2)) {
			lua_pushvalue(L, -2);
			lua_insert(L, -2);
			lua_rawset(L, super + 1);
		}
	}
	lua_pop(L, 1);
	lua_pushvalue(L, p_class);
	lua_rawget(L, LUA_REGISTRYINDEX);
	lua_pushboolean(L, 1);
	lua_rawset(L, super + 1);
	lua_pushvalue(L, p_twin);
	lua_insert(L, -2);
	lua_rawset(L, super);
	lua_pop(L, 1);
}

// Pushes the fast metatable of the class at p_class (absolute), made now.
void make_fast(lua_State *L, int p_class) {
	lua_push_class_twin(L, p_class, true);
	int fast = lua_gettop(L);
	lua_pushliteral(L, "__index");
	lua_pushvalue(L, p_class);
	lua_rawset(L, fast);
	lua_push_registry_table(L, &full_of_key, nullptr);
	lua_pushvalue(L, fast);
	lua_pushvalue(L, p_class);
	lua_rawset(L, -3);
	lua_pop(L, 1);
	lua_accept_class_twin(L, p_class, fast, LUA_METHOD_FAST_CLASS_ADDRESS_UPVALUE);
}

// Pushes the fast metatable of the class at p_class (absolute), or false.
void push_fast(lua_State *L, int p_class) {
	lua_push_registry_table(L, &fast_of_key, "k");
	lua_pushvalue(L, p_class);
	lua_rawget(L, -2);
	if (!lua_isnil(L, -1)) {
		lua_remove(L, -2);
		return;
	}
	lua_pop(L, 1);
	if (qualifies(L, p_class))
		make_fast(L, p_class);
	else
		lua_pushboolean(L, 0);
	lua_pushvalue(L, p_class);
	lua_pushvalue(L, -2);
	lua_rawset(L, -4);
	lua_remove(L, -2);
}

// tolua's collection entry of the object names the metatable the object had
// when Lua took it over; one naming the fast metatable would not match the
// class metatable at collection, and the object would never be freed.
void name_full_in_collection(lua_State *L, int p_object, int p_fast, int p_class) {
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	lua_pushlightuserdata(L, *static_cast<void **>(lua_touserdata(L, p_object)));
	lua_rawget(L, -2);
	bool names_fast = lua_rawequal(L, -1, p_fast);
	lua_pop(L, 1);
	if (names_fast) {
		lua_pushlightuserdata(L, *static_cast<void **>(lua_touserdata(L, p_object)));
		lua_pushvalue(L, p_class);
		lua_rawset(L, -3);
	}
	lua_pop(L, 1);
}

} // namespace

void lua_push_class_twin(lua_State *L, int p_class, bool p_dot_entries) {
	p_class = lua_absolute_index(L, p_class);
	push_twin_table(L, p_class, p_dot_entries);
	int twin = lua_gettop(L);
	copy_events(L, p_class, p_dot_entries);
	lua_pushliteral(L, "__metatable");
	lua_pushvalue(L, p_class);
	lua_rawset(L, twin);
	lua_pushvalue(L, p_class);
	lua_setmetatable(L, twin);
	lua_pushvalue(L, twin);
	lua_pushvalue(L, p_class);
	lua_rawget(L, LUA_REGISTRYINDEX);
	lua_rawset(L, LUA_REGISTRYINDEX);
	map_super(L, p_class, twin);
}

// Gives the userdata at p_object (absolute) its class's fast metatable,
// where the class has one.
void give_fast(lua_State *L, int p_object) {
	int top = lua_gettop(L);
	if (lua_getmetatable(L, p_object)) {
		push_fast(L, top + 1);
		if (lua_istable(L, -1))
			lua_setmetatable(L, p_object);
	}
	lua_settop(L, top);
}

void lua_give_fast_metatable(lua_State *L, int p_object) {
	p_object = lua_absolute_index(L, p_object);
	if (lua_type(L, p_object) != LUA_TUSERDATA)
		return;
	lua_getfenv(L, p_object);
	bool has_peer = !lua_rawequal(L, -1, TOLUA_NOPEER);
	lua_pop(L, 1);
	if (!has_peer)
		give_fast(L, p_object);
}

void lua_give_fast_metatable_to_handle(lua_State *L, int p_handle) {
	give_fast(L, lua_absolute_index(L, p_handle));
}

void lua_use_full_metatable(lua_State *L, int p_object) {
	p_object = lua_absolute_index(L, p_object);
	if (lua_type(L, p_object) != LUA_TUSERDATA || !lua_getmetatable(L, p_object))
		return;
	int fast = lua_gettop(L);
	lua_push_registry_table(L, &full_of_key, nullptr);
	lua_pushvalue(L, fast);
	lua_rawget(L, -2);
	if (lua_istable(L, -1)) {
		if (*static_cast<void **>(lua_touserdata(L, p_object)))
			name_full_in_collection(L, p_object, fast, fast + 2);
		lua_pushvalue(L, -1);
		lua_setmetatable(L, p_object);
	}
	lua_settop(L, fast - 1);
}

void lua_push_peer_made(lua_State *L, int p_object) {
	p_object = lua_absolute_index(L, p_object);
	lua_getfenv(L, p_object);
	if (lua_istable(L, -1) && !lua_rawequal(L, -1, TOLUA_NOPEER))
		return;
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushvalue(L, -1);
	lua_use_full_metatable(L, p_object);
	lua_setfenv(L, p_object);
}

bool lua_has_fast_metatable(lua_State *L, int p_class) {
	p_class = lua_absolute_index(L, p_class);
	push_fast(L, p_class);
	bool has = lua_istable(L, -1);
	lua_pop(L, 1);
	return has;
}
