// Objects lent to a Lua override for one call: their push and their end.
#include "lua/lua_lent_push.h"

#include <tolua++.h>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_registry_keys.h"
#include "lua/lua_value_box.h"

namespace {

// registry[LENT_TABLE_KEY]: the state's lent table. At an integer place, the
// userdata lent at that place, held for as long as its loan is open. Under
// the address of a type text, the metatable a new userdata of that type
// gets: its class's fast metatable, or the class metatable where the class
// has none; under that metatable, tolua's cache of userdata it reads. None
// of these changes for the state's life (tolua keeps one class metatable
// and cache per name, and a class gets its fast metatable, or none, once),
// so the first push of a type asks and later ones take them in a lookup
// each.


// The block of a userdata lua_push_lent_object made: a box (lua/lua_value_box.h)
// whose header's object is the lent object, null once detached; while live
// it is in its class's cache. Its header's collector_entry tells that it
// was handed to tolua's collection (lua_note_collector_entry), owns_views
// that a view was recorded with it as owner (lua_bind_view). While neither
// is set, no table but that cache knows it, so its end reads no other.
struct LentBox {
	LuaBoxHeader header;
	bool owns_views;
};

LentBox *lent_box(lua_State *L, int p_index) {
	LuaBoxHeader *header = lua_box_header(L, p_index);
	return header && header->kind == LUA_BOX_LENT ? reinterpret_cast<LentBox *>(header) : nullptr;
}

// Whether nothing in L knows p_object: no userdata in the class's cache at
// p_cache, no script fields kept for it.
bool is_unknown(lua_State *L, int p_cache, void *p_object) {
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, p_cache);
	bool unknown = lua_isnil(L, -1);
	lua_pop(L, 1);
	if (!unknown)
		return false;
	lua_push_kept_peers(L);
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, -2);
	unknown = !lua_istable(L, -1);
	lua_pop(L, 2);
	return unknown;
}

// Pushes the metatable of a new userdata of p_type, the lent table at
// p_lent, nil for a type tolua does not know (asked again next time).
void push_new_object_metatable(lua_State *L, int p_lent, const char *p_type) {
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_rawget(L, p_lent);
	if (!lua_isnil(L, -1))
		return;
	lua_pop(L, 1);
	lua_push_static_class_metatable(L, p_type);
	if (!lua_istable(L, -1))
		return;
	// A userdata of the class without a peer shows which metatable it gets;
	// it holds no object, so its collection has nothing to do.
	*(void **)lua_newuserdata(L, sizeof(void *)) = nullptr;
	lua_insert(L, -2);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, -2);
	lua_give_fast_metatable(L, -1);
	lua_getmetatable(L, -1);
	lua_replace(L, -2);
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_pushvalue(L, -2);
	lua_rawset(L, p_lent);
	lua_pushvalue(L, -1);
	lua_push_userdata_cache(L, -1);
	lua_rawset(L, p_lent);
}

// Pushes the cache of userdata of the metatable at p_metatable, the lent
// table at p_lent.
void push_cache(lua_State *L, int p_lent, int p_metatable) {
	lua_pushvalue(L, p_metatable);
	lua_rawget(L, p_lent);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		lua_push_userdata_cache(L, p_metatable); // none kept: the class had no cache yet
	}
}

// With the metatable at p_metatable and the class's cache above it, on top:
// replaces both with a new userdata of p_object, entered in the cache and
// held at p_place of the lent table at p_lent.
void make_userdata(lua_State *L, int p_lent, int p_metatable, void *p_object, int p_place) {
	LentBox *box = static_cast<LentBox *>(lua_newuserdata(L, sizeof(LentBox)));
	box->header.start(p_object, LUA_BOX_LENT);
	box->header.cached = true;
	box->owns_views = false;
	lua_pushlightuserdata(L, p_object);
	lua_pushvalue(L, -2);
	lua_rawset(L, p_metatable + 1);
	lua_pushvalue(L, p_metatable);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, -2);
	lua_pushvalue(L, -1);
	lua_rawseti(L, p_lent, p_place);
	lua_replace(L, p_lent);
	lua_settop(L, p_lent);
}

// Detaches the live lent box at p_box, which only its class's cache knows:
// takes it out of that cache, where the cache still holds it for its object.
void leave_cache(lua_State *L, int p_lent, int p_box, LentBox *p_lent_box) {
	void *object = p_lent_box->header.object;
	p_lent_box->header.object = nullptr;
	lua_getmetatable(L, p_box);
	push_cache(L, p_lent, p_box + 1);
	lua_drop_cache_entry(L, p_box + 2, p_box, object);
	lua_settop(L, p_box);
}

} // namespace

bool lua_push_lent_object(lua_State *L, void *p_object, const char *p_type, int p_place) {
	if (!p_object) {
		lua_pushnil(L);
		return false;
	}
	lua_enter_value_boxes(L, p_object);
	int lent = lua_gettop(L) + 1;
	lua_push_registry_table(L, LENT_TABLE_KEY, nullptr); // made on the state's first loan
	push_new_object_metatable(L, lent, p_type);
	if (lua_istable(L, lent + 1)) {
		push_cache(L, lent, lent + 1);
		if (lua_istable(L, lent + 2) && is_unknown(L, lent + 2, p_object)) {
			make_userdata(L, lent, lent + 1, p_object, p_place);
			return true;
		}
	}
	lua_settop(L, lent - 1);
	return lua_push_object_made(L, p_object, p_type);
}

void lua_end_lent_object(lua_State *L, int p_place) {
	const int lent = lua_gettop(L) + 1;
	lua_rawgeti(L, LUA_REGISTRYINDEX, LENT_TABLE_KEY); // made by the loan's push
	lua_rawgeti(L, lent, p_place);
	LentBox *box = static_cast<LentBox *>(lua_touserdata(L, lent + 1));
	if (box->header.collector_entry || box->owns_views)
		lua_detach_usertype(L, lent + 1); // with whatever it gained since
	else if (box->header.object)
		leave_cache(L, lent, lent + 1, box);
	lua_pushnil(L);
	lua_rawseti(L, lent, p_place);
	lua_settop(L, lent - 1);
}

void lua_note_view_owner(lua_State *L, int p_index) {
	LentBox *box = lent_box(L, p_index);
	if (box)
		box->owns_views = true;
}
