// objects a script hands over to the engine and gets back
#include "lua/lua_ownership.h"

#include "lua/lua_object_boxes.h"
#include "lua/lua_value_box.h"
#include "lua/lua_views.h"
#include "types/script_lending.h"

namespace {

// registry[&handed_over_key]: by the object's address, the metatable its
// "tolua_gc" entry held (the class Lua collects it as).
char handed_over_key;

// Moves the entry of p_object from the registry table p_from to p_to.
// Leaves the moved metatable on the stack (nil when there was no entry).
void move_entry(lua_State *L, void *p_object, int p_from, int p_to) {
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, p_from);
	if (lua_isnil(L, -1))
		return;
	lua_pushlightuserdata(L, p_object);
	lua_pushnil(L);
	lua_rawset(L, p_from);
	lua_pushlightuserdata(L, p_object);
	lua_pushvalue(L, -2);
	lua_rawset(L, p_to);
}

// Pushes tolua's collection table and the table of handed-over objects;
// false (with the stack restored) when either is missing.
bool push_tables(lua_State *L) {
	int top = lua_gettop(L);
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
	lua_pushlightuserdata(L, &handed_over_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, top + 1) && lua_istable(L, top + 2))
		return true;
	lua_settop(L, top);
	return false;
}

// With its collection entry back, p_object needs a userdata of the class of
// the metatable on top of the stack for the collector to run: the one Lua
// still has (tolua gives it that class if it had a base's), or a new one
// that nothing refers to. tolua names each class metatable in the registry.
void ensure_collectable(lua_State *L, void *p_object) {
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_isstring(L, -1))
		return;
	lua_push_object(L, p_object, lua_tostring(L, -1));
	lua_note_collector_entry(L, -1); // a box's collection looks for the entry
}

} // namespace

void lua_open_ownership(lua_State *L) {
	lua_pushlightuserdata(L, &handed_over_key);
	lua_newtable(L);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void lua_hand_over(lua_State *L, int p_index, bool p_taken) {
	p_index = lua_absolute_index(L, p_index);
	void **slot = (void **)lua_touserdata(L, p_index);
	if (!p_taken || !slot || !*slot || lua_is_view(L, p_index))
		return;
	int top = lua_gettop(L);
	if (push_tables(L))
		move_entry(L, *slot, top + 1, top + 2);
	lua_settop(L, top);
}

void lua_take_back(lua_State *L, void *p_object) {
	int top = lua_gettop(L);
	if (push_tables(L)) {
		move_entry(L, p_object, top + 2, top + 1);
		if (!lua_isnil(L, -1))
			ensure_collectable(L, p_object);
	}
	lua_settop(L, top);
}

bool lua_is_engine_owned(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	void **slot = lua_type(L, p_index) == LUA_TUSERDATA ? (void **)lua_touserdata(L, p_index) : nullptr;
	if (!slot || !*slot)
		return false;
	// A list's iterator is a handle on an element the list keeps.
	LuaBoxHeader *box = lua_quiet_box(L, p_index);
	if (lua_is_view(L, p_index) || script_is_lent(*slot) || (box && box->kind == LUA_BOX_ELEMENT_HANDLE))
		return true;
	int top = lua_gettop(L);
	lua_pushlightuserdata(L, &handed_over_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	bool handed_over = false;
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, *slot);
		lua_rawget(L, -2);
		handed_over = !lua_isnil(L, -1);
	}
	lua_settop(L, top);
	return handed_over;
}

void lua_forget_handed_over(lua_State *L, void *p_object) {
	int top = lua_gettop(L);
	lua_pushlightuserdata(L, &handed_over_key);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1)) {
		// Only an entry that is there is cleared: assigning nil to a
		// missing key would still make room for it in the table.
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		if (!lua_isnil(L, -1)) {
			lua_pushlightuserdata(L, p_object);
			lua_pushnil(L);
			lua_rawset(L, -4);
		}
	}
	lua_settop(L, top);
}
