// Copies and handles held inside their own userdata.
#include "lua/lua_value_box.h"

#include <cstring>
#include <tolua++.h>

#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_quiet_metatable.h"
#include "lua/lua_userdata_header.h"
#include "lua/lua_views.h"
#include "types/script_handle.h"

namespace {

// The length of the full userdata at p_index, whose block is p_block.
size_t userdata_length(lua_State *L, int p_index, const void *p_block) {
	return LuaUserdataHeader::in_use() ? LuaUserdataHeader::length(p_block) : lua_objlen(L, p_index);
}

// The bytes of a LUA_BOX_COPY of p_size bytes of payload: its destructor
// goes in the last word, aligned behind the copy.
size_t copy_box_length(size_t p_size) {
	const size_t word = sizeof(LuaBoxDestroy);
	return LUA_VALUE_BOX_OFFSET + (p_size + word - 1) / word * word + word;
}

// The destructor kept in the last word of the LUA_BOX_COPY p_length bytes
// long whose header is p_header.
LuaBoxDestroy &destroy_at(LuaBoxHeader *p_header, size_t p_length) {
	char *end = reinterpret_cast<char *>(p_header) + p_length;
	return *reinterpret_cast<LuaBoxDestroy *>(end - sizeof(LuaBoxDestroy));
}

// The destructor kept in the last word of the LUA_BOX_COPY at p_index.
LuaBoxDestroy &destroy_of(lua_State *L, int p_index, LuaBoxHeader *p_header) {
	return destroy_at(p_header, userdata_length(L, p_index, p_header));
}

// Pushes tolua's table of the objects Lua owns (their collector entries).
void push_collector_entries(lua_State *L) {
	lua_pushliteral(L, "tolua_gc");
	lua_rawget(L, LUA_REGISTRYINDEX);
}

bool has_collector_entry(lua_State *L, void *p_object) {
	push_collector_entries(L);
	bool entered = false;
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		entered = !lua_isnil(L, -1);
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return entered;
}

void forget_collector_entry(lua_State *L, void *p_object) {
	push_collector_entries(L);
	if (lua_istable(L, -1)) {
		lua_pushlightuserdata(L, p_object);
		lua_pushnil(L);
		lua_rawset(L, -3);
	}
	lua_pop(L, 1);
}

// Whether tolua's cache of userdata still maps p_object to the live box at
// p_index. Lua clears that entry before it runs the finalizers of what it
// collects, so only a finalizer called by hand finds it.
bool is_cached(lua_State *L, int p_index, void *p_object) {
	int top = lua_gettop(L);
	bool cached = false;
	if (lua_getmetatable(L, p_index)) {
		lua_push_userdata_cache(L, top + 1);
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		cached = lua_rawequal(L, -1, p_index);
	}
	lua_settop(L, top);
	return cached;
}

// registry[&class_metatables_key]: the address of a type name a push was
// given -> the class metatable found for it; registry[&quiet_metatables_key]
// the same for the quiet metatables of copies.
char class_metatables_key;
char quiet_metatables_key;


// Whether tolua names the metatable on top p_type (its registry maps each
// class metatable to its name).
bool is_named(lua_State *L, const char *p_type) {
	lua_pushvalue(L, -1);
	lua_rawget(L, LUA_REGISTRYINDEX);
	const char *name = lua_tostring(L, -1);
	bool named = name && strcmp(name, p_type) == 0;
	lua_pop(L, 1);
	return named;
}

// Enters the box at p_box, holding p_object, in tolua's cache of userdata
// of its class.
void enter_in_cache(lua_State *L, int p_box, void *p_object) {
	const int top = lua_gettop(L);
	if (lua_getmetatable(L, p_box)) {
		lua_push_userdata_cache(L, top + 1);
		if (lua_istable(L, -1)) {
			static_cast<LuaBoxHeader *>(lua_touserdata(L, p_box))->cached = true;
			lua_pushlightuserdata(L, p_object);
			lua_pushvalue(L, p_box);
			lua_rawset(L, -3);
		}
	}
	lua_settop(L, top);
}

bool is_copy(const LuaBoxHeader *p_header) {
	return p_header->kind == LUA_BOX_QUIET_COPY || p_header->kind == LUA_BOX_COPY;
}

// Enters the box at p_index when it is a live copy at p_object.
void enter_copy(lua_State *L, int p_index, const void *p_object) {
	const LuaBoxHeader *header = lua_box_header(L, p_index);
	if (header && is_copy(header) && header->object == p_object)
		enter_in_cache(L, p_index, header->object);
}

// Calls tolua's function (upvalue 1) on the arguments, giving its results.
int call_stock_function(lua_State *L) {
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	return lua_gettop(L);
}

// tolua.cast(object, type) with tolua's own cast as upvalue 1.
int cast_entering_own_box(lua_State *L) {
	const LuaBoxHeader *header = lua_box_header(L, 1);
	if (header && header->object)
		enter_in_cache(L, 1, header->object);
	return call_stock_function(L);
}

// tolua.takeownership(object) with tolua's own as upvalue 1.
int take_ownership_noting_entry(lua_State *L) {
	lua_note_collector_entry(L, 1);
	return call_stock_function(L);
}

// Puts the engine's p_function, over tolua's function of that name, in the
// tolua table on top.
void put_in_front(lua_State *L, const char *p_name, lua_CFunction p_function) {
	lua_getfield(L, -1, p_name);
	if (!lua_isfunction(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	lua_pushcclosure(L, p_function, 1);
	lua_setfield(L, -2, p_name);
}


bool is_quiet_copy(const LuaBoxHeader *p_box) {
	return p_box->kind == LUA_BOX_QUIET_COPY;
}

// lua_end_box of the LUA_BOX_COPY at p_index.
bool end_copy(lua_State *L, int p_index, LuaBoxHeader *p_header) {
	void *copy = p_header->object;
	if (!copy)
		return true;
	if (p_header->collector_entry && has_collector_entry(L, copy))
		return false; // a script handed it to tolua's collection: its class's collector destroys it
	if (p_header->cached && is_cached(L, p_index, copy))
		lua_detach_usertype(L, p_index); // by hand: a later push of the address must not find it
	else {
		p_header->object = nullptr;
		lua_detach_views(L, p_index); // by hand, views still read the copy
	}
	destroy_of(L, p_index, p_header)(copy);
	return true;
}

} // namespace

LuaBoxHeader *lua_box_header(lua_State *L, int p_index) {
	if (lua_type(L, p_index) != LUA_TUSERDATA)
		return nullptr;
	LuaBoxHeader *header = static_cast<LuaBoxHeader *>(lua_touserdata(L, p_index));
	return userdata_length(L, p_index, header) < LUA_VALUE_BOX_OFFSET || !header->is_box() ? nullptr : header;
}

void *lua_new_value_box(lua_State *L, size_t p_size, LuaBoxKind p_kind, LuaBoxDestroy p_destroy) {
	const bool copy = p_kind == LUA_BOX_COPY;
	const size_t length = copy ? copy_box_length(p_size) : LUA_VALUE_BOX_OFFSET + p_size;
	LuaBoxHeader *header = static_cast<LuaBoxHeader *>(lua_newuserdata(L, length));
	header->start(nullptr, p_kind);
	if (copy)
		destroy_at(header, length) = p_destroy;
	return reinterpret_cast<char *>(header) + LUA_VALUE_BOX_OFFSET;
}

// Pushes the metatable the registry keeps under p_key: the class metatable
// of p_class or, with p_quiet, its quiet one, found and kept on first use.
void push_kept_metatable(lua_State *L, const void *p_key, const LuaClassKey &p_class, bool p_quiet) {
	lua_pushlightuserdata(L, const_cast<void *>(p_key));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	luaL_getmetatable(L, p_class.name);
	if (!lua_istable(L, -1))
		return; // not registered yet: nothing kept, so a later push finds it
	if (p_quiet)
		lua_to_quiet_metatable(L);
	lua_pushlightuserdata(L, const_cast<void *>(p_key));
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the metatable of a copy of the class p_class, its quiet one for a
// quiet copy: the one the running method closure kept for the push site,
// or the registry's, which the closure then keeps.
void push_copy_metatable(lua_State *L, const LuaClassKey &p_class, bool p_quiet) {
	const void *key = p_quiet ? static_cast<const void *>(&p_class.quiet_copies) : &p_class;
	if (lua_push_method_result_metatable(L, key))
		return;
	push_kept_metatable(L, key, p_class, p_quiet);
	if (lua_istable(L, -1))
		lua_keep_method_result_metatable(L, key);
}

// lua_push_class_metatable by name, or with p_quiet the quiet metatable.
// The name of a text of static storage (p_static) is not compared again.
void push_metatable_by_name(lua_State *L, const char *p_type, bool p_quiet, bool p_static = false) {
	lua_push_registry_table(L, p_quiet ? &quiet_metatables_key : &class_metatables_key, nullptr);
	const int known = lua_gettop(L);
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_rawget(L, known);
	if (!lua_istable(L, -1) || (!p_static && !is_named(L, p_type))) {
		lua_pop(L, 1);
		luaL_getmetatable(L, p_type);
		if (lua_istable(L, -1)) {
			if (p_quiet)
				lua_to_quiet_metatable(L);
			lua_pushlightuserdata(L, const_cast<char *>(p_type));
			lua_pushvalue(L, -2);
			lua_rawset(L, known);
		}
	}
	lua_replace(L, known);
}

void lua_finish_value_box_below_metatable(lua_State *L, LuaBoxHeader *p_box) {
	bool registered_type = lua_istable(L, -1);
	if (!registered_type) {
		lua_pop(L, 2);
		lua_pushnil(L);
	}
	ERR_FAIL_COND(!registered_type);
	p_box->object = reinterpret_cast<char *>(p_box) + LUA_VALUE_BOX_OFFSET;
	lua_setmetatable(L, -2);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, -2);
}

void lua_finish_value_box(lua_State *L, const char *p_type) {
	LuaBoxHeader *box = static_cast<LuaBoxHeader *>(lua_touserdata(L, -1));
	push_metatable_by_name(L, p_type, is_quiet_copy(box));
	lua_finish_value_box_below_metatable(L, box);
}

void lua_finish_value_box(lua_State *L, const LuaClassKey &p_class, LuaBoxHeader *p_box) {
	push_copy_metatable(L, p_class, is_quiet_copy(p_box));
	lua_finish_value_box_below_metatable(L, p_box);
}

void lua_finish_class_value_box(lua_State *L, const LuaClassKey &p_class, LuaBoxHeader *p_box) {
	bool quiet = is_quiet_copy(p_box);
	if (!quiet && lua_istable(L, lua_upvalueindex(1)))
		lua_pushvalue(L, lua_upvalueindex(1));
	else
		push_copy_metatable(L, p_class, quiet);
	lua_finish_value_box_below_metatable(L, p_box);
}

void lua_push_class_metatable(lua_State *L, const LuaClassKey &p_class) {
	push_kept_metatable(L, &p_class, p_class, false);
}

void lua_push_class_metatable(lua_State *L, const char *p_type) {
	push_metatable_by_name(L, p_type, false);
}

void lua_push_static_class_metatable(lua_State *L, const char *p_type) {
	push_metatable_by_name(L, p_type, false, true);
}

void lua_enter_value_boxes(lua_State *L, const void *p_object) {
	if (!p_object)
		return;
	for (int i = lua_gettop(L); i >= 1; i--) {
		// A copy at p_object lies right behind its box's header: only that
		// block can hold it, whatever the other values are.
		const char *block = static_cast<const char *>(lua_touserdata(L, i));
		if (block && block + LUA_VALUE_BOX_OFFSET == p_object)
			enter_copy(L, i, p_object);
	}
}

void lua_open_value_boxes(lua_State *L) {
	lua_getfield(L, LUA_GLOBALSINDEX, "tolua");
	if (lua_istable(L, -1)) {
		put_in_front(L, "cast", cast_entering_own_box);
		put_in_front(L, "takeownership", take_ownership_noting_entry);
	}
	lua_pop(L, 1);
}

void lua_note_collector_entry(lua_State *L, int p_index) {
	LuaBoxHeader *header = lua_box_header(L, p_index);
	if (!header)
		return;
	header->collector_entry = true;
	if (header->kind == LUA_BOX_QUIET_COPY)
		lua_use_class_metatable(L, p_index);
}

bool lua_is_value_box(lua_State *L, int p_index, const void *p_object) {
	const LuaBoxHeader *header = lua_box_header(L, p_index);
	return header && p_object && userdata_length(L, p_index, header) > LUA_VALUE_BOX_OFFSET
			&& reinterpret_cast<const char *>(header) + LUA_VALUE_BOX_OFFSET == p_object && header->object == p_object;
}

LuaBoxHeader *lua_quiet_box(lua_State *L, int p_index) {
	LuaBoxHeader *header = lua_box_header(L, p_index);
	bool quiet = header && (header->kind == LUA_BOX_QUIET_COPY || header->kind == LUA_BOX_ELEMENT_HANDLE);
	return quiet ? header : nullptr;
}

bool lua_end_box(lua_State *L, int p_index) {
	LuaBoxHeader *header = lua_box_header(L, p_index);
	if (!header)
		return false;
	if (header->kind == LUA_BOX_COPY)
		return end_copy(L, p_index, header);
	bool handle = header->kind == LUA_BOX_ELEMENT_HANDLE;
	// A handle leaves its element's chain however this ends: the userdata
	// it lives in may be freed right after.
	if (handle)
		reinterpret_cast<ScriptHandle *>(header + 1)->detach();
	if (!header->object)
		return true;
	// A handle's element is its container's, which no script can take
	// over: a collector entry a script made for it (tolua.takeownership)
	// would free the element inside its list.
	// Tolua's own pushes find a box only through its cache, so only a box
	// entered there or handed to tolua's collection can have an entry.
	const bool found = header->cached || header->collector_entry;
	if (handle && found)
		forget_collector_entry(L, header->object);
	else if (found && has_collector_entry(L, header->object))
		return false;
	if (header->cached && is_cached(L, p_index, header->object))
		return false;
	header->object = nullptr;
	return true;
}
