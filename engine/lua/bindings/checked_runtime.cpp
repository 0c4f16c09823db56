// Checked tolua.cast and class metamethods.
#include "lua/bindings/checked_runtime.h"

#include <cstdio>
#include <cstring>
#include <tolua++.h>

#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/signal_functions.h"
#include "lua/lua_class_events.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_userdata_header.h"

namespace {

const char *const CONST_PREFIX = "const ";

// Whether the class named p_derived is p_base or has it among its bases, as
// tolua records them (registry "tolua_super"[metatable of p_derived]).
bool inherits(lua_State *L, const char *p_derived, const char *p_base) {
	if (strcmp(p_derived, p_base) == 0)
		return true;
	int top = lua_gettop(L);
	luaL_getmetatable(L, p_derived);
	bool found = false;
	if (lua_istable(L, -1)) {
		lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");
		if (lua_istable(L, -1)) {
			lua_pushvalue(L, -2);
			lua_rawget(L, -2);
			if (lua_istable(L, -1)) {
				lua_getfield(L, -1, p_base);
				found = lua_toboolean(L, -1) != 0;
			}
		}
	}
	lua_settop(L, top);
	return found;
}

const char *without_const(const char *p_type) {
	size_t prefix = strlen(CONST_PREFIX);
	return strncmp(p_type, CONST_PREFIX, prefix) == 0 ? p_type + prefix : p_type;
}

// tolua.cast(object, type): tolua's cast (upvalue 1) when type is along the
// hierarchy of the object's current class, else nil.
int checked_cast(lua_State *L) {
	String current = lua_usertype_name(L, 1);
	const char *target = lua_tostring(L, 2);
	if (current.empty() || !target || !*(void **)lua_touserdata(L, 1)) {
		lua_pushnil(L);
		return 1;
	}
	CharString from = current.ascii();
	const char *from_class = without_const(from.get_data());
	const char *to_class = without_const(target);
	if (!inherits(L, from_class, to_class) && !inherits(L, to_class, from_class)) {
		lua_pushnil(L);
		return 1;
	}
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, 1);
	return 1;
}

// Whether the value at p_index is a userdata tolua knows a type name of
// (lua_usertype_name not empty, without making the text: lookups and
// collections pass here).
bool is_bound_object(lua_State *L, int p_index) {
	if (lua_type(L, p_index) != LUA_TUSERDATA || !lua_getmetatable(L, p_index))
		return false;
	lua_rawget(L, LUA_REGISTRYINDEX);
	bool named = lua_type(L, -1) == LUA_TSTRING;
	lua_pop(L, 1);
	return named;
}

void raise_invalid_self(lua_State *L, const char *p_event) {
	char message[64];
	snprintf(message, sizeof(message), "invalid 'self' in function '%s'", p_event);
	tolua_error(L, message, nullptr);
}

// The class table or bound object a lookup event may be called on, and the
// key it needs.
void check_lookup(lua_State *L, const char *p_event, int p_arguments) {
	int self = lua_type(L, 1);
	if (self != LUA_TTABLE && !is_bound_object(L, 1))
		raise_invalid_self(L, p_event);
	tolua_Error err = { lua_isnoneornil(L, 2) ? 2 : p_arguments, 0, "value" };
	check_arguments(L, lua_gettop(L) >= p_arguments && !lua_isnil(L, 2), p_event, &err);
}

// Runs the stock event (upvalue 1) on the arguments. A C function without
// upvalues of its own (upvalue 2 true) is called directly: lookups are on
// every method call.
int call_stock(lua_State *L) {
	if (lua_toboolean(L, lua_upvalueindex(2)))
		return lua_tocfunction(L, lua_upvalueindex(1))(L);
	int arguments = lua_gettop(L);
	lua_pushvalue(L, lua_upvalueindex(1));
	for (int i = 1; i <= arguments; i++)
		lua_pushvalue(L, i);
	lua_call(L, arguments, LUA_MULTRET);
	return lua_gettop(L) - arguments;
}

int checked_index(lua_State *L) {
	check_lookup(L, "__index", 2);
	return call_stock(L);
}

int checked_newindex(lua_State *L) {
	check_lookup(L, "__newindex", 3);
	return call_stock(L);
}

// The userdata whose __gc is running, which alone may reach its class's
// collector: a collector called by hand would free an object that Lua still
// holds (and frees again when it collects the userdata).
const void *collecting = nullptr;

class Collecting {
	const void *outer;

public:
	explicit Collecting(const void *p_userdata) :
			outer(collecting) { collecting = p_userdata; }
	~Collecting() { collecting = outer; }
	Collecting(const Collecting &) = delete;
	Collecting &operator=(const Collecting &) = delete;
};

// Whether the value at index 1 is a userdata of the class whose metatable
// holds this checked event (upvalue 3), read from its header: what the
// collector hands every __gc, so the registry lookup of is_bound_object is
// left to calls by hand.
bool owns_class_metatable(lua_State *L) {
	return LuaUserdataHeader::block_with_metatable(L, 1, lua_topointer(L, lua_upvalueindex(3))) != nullptr;
}

int checked_gc(lua_State *L) {
	if (!owns_class_metatable(L) && !is_bound_object(L, 1))
		raise_invalid_self(L, "__gc");
	lua_settop(L, 1);
	if (lua_end_box(L, 1)) // most collections: copies and handles, ended in place
		return 0;
	if (!*static_cast<void **>(lua_touserdata(L, 1))) // deleted, or lent for a call that returned
		return 0;
	{
		Collecting running(lua_touserdata(L, 1));
		call_stock(L);
	}
	lua_settop(L, 1);
	lua_detach_usertype(L, 1); // by hand on a live object: now a deleted one
	return 0;
}

int checked_collector(lua_State *L) {
	if (!collecting || lua_touserdata(L, 1) != collecting)
		raise_invalid_self(L, ".collector");
	return call_stock(L);
}

// Sets field p_event of the metatable on top to a checked closure over the
// C function it holds, when it holds one itself (a derived class without a
// collector of its own must not get its base's).
void check_event(lua_State *L, const char *p_event, lua_CFunction p_checked) {
	lua_pushstring(L, p_event);
	lua_rawget(L, -2);
	lua_CFunction stock = lua_tocfunction(L, -1);
	if (!stock || stock == p_checked) {
		lua_pop(L, 1);
		return;
	}
	bool has_upvalues = lua_getupvalue(L, -1, 1) != nullptr;
	if (has_upvalues)
		lua_pop(L, 1);
	lua_pushboolean(L, !has_upvalues);
	lua_pushvalue(L, -3); // the class metatable: see owns_class_metatable
	lua_pushcclosure(L, p_checked, 3);
	lua_setfield(L, -2, p_event);
}

bool holds_event(lua_State *L, const char *p_event, lua_CFunction p_function) {
	lua_getfield(L, -1, p_event);
	bool holds = lua_tocfunction(L, -1) == p_function;
	lua_pop(L, 1);
	return holds;
}

void check_class_events(lua_State *L) {
	lua_pushnil(L);
	while (lua_next(L, LUA_REGISTRYINDEX)) {
		// A class metatable: a string key naming a table that the registry
		// maps back to that name.
		if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
			lua_pushvalue(L, -1);
			lua_rawget(L, LUA_REGISTRYINDEX);
			bool is_class = lua_rawequal(L, -1, -3);
			lua_pop(L, 1);
			if (is_class && !lua_has_class_index(L)) {
				check_event(L, "__gc", checked_gc);
				check_event(L, "__index", checked_index);
				check_event(L, "__newindex", checked_newindex);
				check_event(L, ".collector", checked_collector);
				if (holds_event(L, "__index", checked_index))
					lua_install_class_index(L, checked_index);
				if (holds_event(L, "__newindex", checked_newindex))
					lua_install_class_newindex(L, checked_newindex);
			}
		}
		lua_pop(L, 1);
	}
}

void check_cast(lua_State *L) {
	lua_getfield(L, LUA_GLOBALSINDEX, "tolua");
	if (lua_istable(L, -1)) {
		lua_getfield(L, -1, "cast");
		if (lua_tocfunction(L, -1) == checked_cast) { // a package opened later
			lua_pop(L, 2);
			return;
		}
		lua_pushcclosure(L, checked_cast, 1);
		lua_setfield(L, -2, "cast");
	}
	lua_pop(L, 1);
}

} // namespace

void install_checked_runtime(lua_State *L) {
	int top = lua_gettop(L);
	LuaUserdataHeader::open(L);
	check_class_events(L);
	check_cast(L);
	lua_settop(L, top);
}
