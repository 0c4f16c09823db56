// Fast dispatch of bound method calls: method closures, self check, __index.
#include "lua/lua_method_dispatch.h"


namespace {

enum MethodUpvalue {
	METHOD_CLASS = 1,
	METHOD_CONST_CLASS = 2,
	METHOD_ACCEPTED = 3,
	METHOD_MARK = 4,
};

// What a metatable other than the closure's own was accepted as: a
// metatable accepted as the class is accepted as the const class too.
enum Acceptance {
	ACCEPTED_AS_CONST = 1,
	ACCEPTED = 2,
};

// The event's first upvalues are those of the checked event it fronts,
// whose C function it calls in its own frame (so an error names the same
// caller as before).
enum IndexUpvalue {
	INDEX_FALLBACK_FIRST = 1,
	INDEX_CLASS = LUA_CLASS_INDEX_FALLBACK_UPVALUES + 1,
	INDEX_GET, // tolua's ".get" key, the table of bound variables
	INDEX_FALLBACK, // the fronted C function, as a light userdata
};

char method_mark; // its address marks the engine's method closures

bool is_method_closure(lua_State *L) {
	return lua_touserdata(L, lua_upvalueindex(METHOD_MARK)) == &method_mark;
}

// With a metatable on top: whether the closure's cache accepts it.
bool cache_accepts(lua_State *L, Acceptance p_needed) {
	if (!lua_istable(L, lua_upvalueindex(METHOD_ACCEPTED)))
		return false;
	lua_pushvalue(L, -1);
	lua_rawget(L, lua_upvalueindex(METHOD_ACCEPTED));
	bool accepted = lua_tointeger(L, -1) >= p_needed;
	lua_pop(L, 1);
	return accepted;
}

// With a metatable on top (popped): records it in the closure's cache.
void cache_accept(lua_State *L, Acceptance p_acceptance) {
	if (!lua_istable(L, lua_upvalueindex(METHOD_ACCEPTED))) {
		lua_newtable(L);
		lua_replace(L, lua_upvalueindex(METHOD_ACCEPTED));
	}
	lua_pushinteger(L, p_acceptance);
	lua_rawset(L, lua_upvalueindex(METHOD_ACCEPTED));
}

bool is_known_self(lua_State *L, bool p_const) {
	Acceptance needed = p_const ? ACCEPTED_AS_CONST : ACCEPTED;
	return lua_rawequal(L, -1, lua_upvalueindex(METHOD_CLASS)) ||
			(p_const && lua_rawequal(L, -1, lua_upvalueindex(METHOD_CONST_CLASS))) ||
			cache_accepts(L, needed);
}

// A function other than a method closure reads its missing upvalues as nil,
// so it never matches; only writing the cache needs to know it is one.
int check_self(lua_State *L, const char *p_type, tolua_Error *r_error, bool p_const) {
	if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1))
		return tolua_isusertype(L, 1, p_type, 0, r_error);
	if (is_known_self(L, p_const)) {
		lua_pop(L, 1);
		return 1;
	}
	if (!tolua_isusertype(L, 1, p_type, 0, r_error)) {
		lua_pop(L, 1);
		return 0;
	}
	if (is_method_closure(L))
		cache_accept(L, p_const ? ACCEPTED_AS_CONST : ACCEPTED);
	else
		lua_pop(L, 1);
	return 1;
}

int index_fallback(lua_State *L, int p_arguments) {
	lua_settop(L, p_arguments);
	lua_CFunction fallback = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(INDEX_FALLBACK)));
	return fallback(L);
}

// Whether Lua could read the string key as a number (strtod also reads
// "inf" and "nan"), which tolua's event treats as an element index. Method
// names start with a letter or '_', so the full test is rarely needed.
bool may_be_number(lua_State *L, int p_key) {
	char first = *lua_tostring(L, p_key);
	bool name_start = first == '_' || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
	if (name_start && first != 'i' && first != 'I' && first != 'n' && first != 'N')
		return false;
	return lua_isnumber(L, p_key);
}

// With the object at 1 and the key at 2: when the object's peer has a value
// for the key, leaves it on top and answers true. Only a userdata has one.
bool get_from_peer(lua_State *L) {
	lua_getfenv(L, 1);
	if (lua_rawequal(L, -1, TOLUA_NOPEER)) {
		lua_pop(L, 1);
		return false;
	}
	lua_pushvalue(L, 2);
	lua_gettable(L, -2);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 2);
		return false;
	}
	return true;
}

// With a metatable at p_level: whether it binds a variable named by key 2.
bool names_variable(lua_State *L, int p_level) {
	lua_pushvalue(L, lua_upvalueindex(INDEX_GET));
	lua_rawget(L, p_level);
	bool found = false;
	if (lua_istable(L, -1)) {
		lua_pushvalue(L, 2);
		lua_rawget(L, -2);
		found = !lua_isnil(L, -1);
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return found;
}

enum LevelResult {
	LEVEL_FOUND, // the value is on top
	LEVEL_VARIABLE,
	LEVEL_NOTHING,
};

LevelResult look_in_level(lua_State *L, int p_level) {
	lua_pushvalue(L, 2);
	lua_rawget(L, p_level);
	if (!lua_isnil(L, -1))
		return LEVEL_FOUND;
	lua_pop(L, 1);
	return names_variable(L, p_level) ? LEVEL_VARIABLE : LEVEL_NOTHING;
}

// Stack: object, key, the object's metatable. Walks the metatables as
// tolua's event does.
int index_levels(lua_State *L) {
	const int level = 3;
	do {
		switch (look_in_level(L, level)) {
			case LEVEL_FOUND:
				return 1;
			case LEVEL_VARIABLE:
				return index_fallback(L, 2);
			case LEVEL_NOTHING:
				break;
		}
	} while (lua_getmetatable(L, level) && (lua_replace(L, level), true));
	lua_pushnil(L);
	return 1;
}

int class_index(lua_State *L) {
	int arguments = lua_gettop(L);
	if (arguments != 2 || lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TSTRING || may_be_number(L, 2))
		return index_fallback(L, arguments);
	// Called by hand on anything but an object of this class: left to the
	// checks.
	if (!lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(INDEX_CLASS)))
		return index_fallback(L, arguments);
	if (get_from_peer(L))
		return 1;
	return index_levels(L);
}

} // namespace

void lua_method(lua_State *L, const char *p_name, lua_CFunction p_function, const char *p_type) {
	lua_pushstring(L, p_name);
	lua_pushvalue(L, -2);
	lua_pushfstring(L, "const %s", p_type);
	lua_rawget(L, LUA_REGISTRYINDEX);
	lua_pushnil(L);
	lua_pushlightuserdata(L, &method_mark);
	lua_pushcclosure(L, p_function, 4);
	lua_rawset(L, -3);
}

int lua_is_self(lua_State *L, const char *p_type, tolua_Error *r_error) {
	return check_self(L, p_type, r_error, false);
}

int lua_is_const_self(lua_State *L, const char *p_type, tolua_Error *r_error) {
	return check_self(L, p_type, r_error, true);
}

void lua_install_class_index(lua_State *L, lua_CFunction p_fallback) {
	lua_getfield(L, -1, "__index");
	for (int i = 1; i <= LUA_CLASS_INDEX_FALLBACK_UPVALUES; i++)
		if (!lua_getupvalue(L, -i, i))
			lua_pushnil(L);
	lua_remove(L, -LUA_CLASS_INDEX_FALLBACK_UPVALUES - 1);
	lua_pushvalue(L, -LUA_CLASS_INDEX_FALLBACK_UPVALUES - 1);
	lua_pushliteral(L, ".get");
	lua_pushlightuserdata(L, reinterpret_cast<void *>(p_fallback));
	lua_pushcclosure(L, class_index, INDEX_FALLBACK);
	lua_setfield(L, -2, "__index");
}

bool lua_has_class_index(lua_State *L) {
	lua_getfield(L, -1, "__index");
	bool installed = lua_tocfunction(L, -1) == class_index;
	lua_pop(L, 1);
	return installed;
}
