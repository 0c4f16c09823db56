// Views into other objects: owner links and detachment with the owner.
#include "lua/lua_views.h"

#include <cstdio>

namespace {

// registry[&owner_key]: view userdata -> owner userdata, weak keys (a view
// keeps its owner, nothing keeps a view). registry[&views_key]: owner
// userdata -> set of its views, weak keys at both levels.
char owner_key;
char views_key;
// anchor[&anchored_key]: the owner an element handle's anchor keeps alive.
char anchored_key;

// Pushes the set of views of the userdata at p_owner, made when p_create.
void push_views_of(lua_State *L, int p_owner, bool p_create) {
	lua_push_registry_table(L, &views_key, "k");
	lua_pushvalue(L, p_owner);
	lua_rawget(L, -2);
	if (!lua_istable(L, -1) && p_create) {
		lua_pop(L, 1);
		lua_new_weak_table(L, "k");
		lua_pushvalue(L, p_owner);
		lua_pushvalue(L, -2);
		lua_rawset(L, -4);
	}
	lua_remove(L, -2);
}

// Pushes the userdata tolua keeps for p_object under the class p_type, or
// nil.
void push_cached_userdata(lua_State *L, void *p_object, const char *p_type) {
	luaL_getmetatable(L, p_type);
	if (lua_istable(L, -1)) {
		lua_pushstring(L, "tolua_ubox");
		lua_rawget(L, -2);
	} else
		lua_pushnil(L);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		lua_pushstring(L, "tolua_ubox");
		lua_rawget(L, LUA_REGISTRYINDEX);
	}
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
	} else
		lua_pushnil(L);
	lua_replace(L, -3);
	lua_pop(L, 1);
}

bool holds(lua_State *L, int p_index, void *p_object) {
	return lua_type(L, p_index) == LUA_TUSERDATA && *(void **)lua_touserdata(L, p_index) == p_object;
}

// Pushes the anchor a new handle made from the userdata at p_from gets: a
// sibling handle's own anchor, else a new one holding p_from's owner.
void push_anchor(lua_State *L, int p_from, bool p_from_sibling) {
	if (p_from_sibling) {
		lua_getfenv(L, p_from);
		if (lua_istable(L, -1)) {
			lua_pushlightuserdata(L, &anchored_key);
			lua_rawget(L, -2);
			bool anchor = !lua_isnil(L, -1);
			lua_pop(L, 1);
			if (anchor)
				return;
		}
		lua_pop(L, 1);
	}
	lua_createtable(L, 0, 1);
	lua_pushlightuserdata(L, &anchored_key);
	lua_pushvalue(L, p_from);
	lua_rawset(L, -3);
}

// A new handle box for p_element, with the metatable on top, which it takes.
void push_new_handle(lua_State *L, int p_from, bool p_from_sibling, void *p_element, ScriptHandle **r_handles) {
	int metatable = lua_gettop(L);
	LuaBoxHeader *header = static_cast<LuaBoxHeader *>(lua_newuserdata(L, sizeof(LuaBoxHeader) + sizeof(ScriptHandle)));
	header->object = p_element;
	header->kind = LUA_BOX_ELEMENT_HANDLE;
	ScriptHandle *handle = reinterpret_cast<ScriptHandle *>(header + 1);
	handle->slot = &header->object;
	handle->link = nullptr;
	handle->attach(r_handles);
	lua_pushvalue(L, metatable);
	lua_setmetatable(L, -2);
	push_anchor(L, p_from, p_from_sibling);
	lua_setfenv(L, -2);
	lua_replace(L, metatable);
}

} // namespace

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
	push_views_of(L, p_owner, "k");
	lua_pushvalue(L, p_view);
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	lua_settop(L, top);
}

void lua_detach_views(lua_State *L, int p_owner) {
	p_owner = lua_absolute_index(L, p_owner);
	ERR_FAIL_COND(!lua_checkstack(L, 6));
	int top = lua_gettop(L);
	push_views_of(L, p_owner, false);
	int views = lua_gettop(L);
	if (lua_istable(L, views)) {
		// Detaching changes no key of this set, so the walk stays valid.
		lua_pushnil(L);
		while (lua_next(L, views)) {
			lua_pop(L, 1);
			lua_detach_usertype(L, -1);
		}
	}
	lua_settop(L, top);
}

void *lua_array_owner(lua_State *L, const char *p_type, const char *p_variable) {
	void *object = lua_touserdata(L, -1);
	lua_pop(L, 1);
	lua_pushstring(L, ".owner");
	lua_rawget(L, 1);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		push_cached_userdata(L, object, p_type);
		lua_pushstring(L, ".owner");
		lua_pushvalue(L, -2);
		lua_rawset(L, 1);
	}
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

void lua_push_element_handle(lua_State *L, int p_from, bool p_from_sibling, void *p_element, ScriptHandle **r_handles,
		const char *p_type) {
	p_from = lua_absolute_index(L, p_from);
	const int top = lua_gettop(L), metatable = top + 1, cache = top + 2, known = top + 3;
	lua_push_class_metatable(L, p_type);
	if (lua_istable(L, metatable)) {
		lua_push_userdata_cache(L, metatable);
		lua_pushlightuserdata(L, p_element);
		lua_rawget(L, cache);
		// A handle the element's end left behind may still sit under the
		// address, which a new element can have taken: only a live one for
		// this element counts.
		bool live = lua_type(L, known) == LUA_TUSERDATA && *static_cast<void **>(lua_touserdata(L, known)) == p_element;
		if (!live && lua_istable(L, cache)) {
			lua_pushvalue(L, metatable);
			lua_replace(L, known);
			push_new_handle(L, p_from, p_from_sibling, p_element, r_handles);
			lua_pushlightuserdata(L, p_element);
			lua_pushvalue(L, known);
			lua_rawset(L, cache);
			live = true;
		}
		// The usual case, a handle of exactly this type, is pushed as it is;
		// tolua's push settles any other (a handle cast to a base since).
		if (live && lua_getmetatable(L, known) && lua_rawequal(L, -1, metatable)) {
			lua_pushvalue(L, known);
			lua_replace(L, metatable);
			lua_settop(L, metatable);
			return;
		}
	}
	lua_settop(L, top);
	tolua_pushusertype(L, p_element, p_type);
}
