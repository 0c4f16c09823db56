// Fast dispatch of bound method calls: method closures and their self check.
#include "lua/lua_method_dispatch.h"

#include <new>

#include "lua/lua_object_boxes.h"

namespace {

enum MethodUpvalue {
	METHOD_CLASS = 1,
	METHOD_CONST_CLASS = 2,
	METHOD_ACCEPTED = 3,
	METHOD_MARK = LUA_METHOD_MARK_UPVALUE,
	// The metatable the cache accepted last as ACCEPTED, and as
	// ACCEPTED_AS_CONST: a method called on objects of one derived class
	// finds it in one compare instead of a table lookup.
	METHOD_LAST_ACCEPTED = 5,
	METHOD_LAST_ACCEPTED_AS_CONST = 6,
	// The class metatable's address (lua_topointer) as a light userdata,
	// which the check of a self's header reads in one call.
	METHOD_CLASS_ADDRESS = LUA_METHOD_CLASS_ADDRESS_UPVALUE,
	METHOD_FAST_CLASS_ADDRESS = LUA_METHOD_FAST_CLASS_ADDRESS_UPVALUE,
	METHOD_ARGUMENT_MEMO = LUA_METHOD_ARGUMENT_MEMO_UPVALUE,
	METHOD_QUIET_CLASS_ADDRESS = LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE,
	METHOD_RESULT_KEY = LUA_METHOD_RESULT_KEY_UPVALUE,
	METHOD_RESULT_METATABLE = LUA_METHOD_RESULT_METATABLE_UPVALUE,
	METHOD_UPVALUES = METHOD_RESULT_METATABLE,
};

// What a metatable other than the closure's own was accepted as: a
// metatable accepted as the class is accepted as the const class too.
enum Acceptance {
	ACCEPTED_AS_CONST = 1,
	ACCEPTED = 2,
};

bool is_method_closure(lua_State *L) {
	return lua_touserdata(L, lua_upvalueindex(METHOD_MARK)) == &lua_method_closure_mark;
}

int last_accepted_upvalue(Acceptance p_acceptance) {
	return lua_upvalueindex(p_acceptance == ACCEPTED ? METHOD_LAST_ACCEPTED : METHOD_LAST_ACCEPTED_AS_CONST);
}

bool is_last_accepted(lua_State *L, Acceptance p_needed) {
	return lua_rawequal(L, -1, last_accepted_upvalue(ACCEPTED)) ||
			(p_needed == ACCEPTED_AS_CONST && lua_rawequal(L, -1, last_accepted_upvalue(ACCEPTED_AS_CONST)));
}

// With a metatable on top (kept): makes it the closure's last accepted one.
// Only a method closure has the upvalue: writing a missing one would
// overwrite Lua's shared nil.
void remember_last_accepted(lua_State *L, Acceptance p_acceptance) {
	if (!is_method_closure(L))
		return;
	lua_pushvalue(L, -1);
	lua_replace(L, last_accepted_upvalue(p_acceptance));
}

// With a metatable on top: whether the closure's cache accepts it, which
// then becomes the last accepted one.
bool cache_accepts(lua_State *L, Acceptance p_needed) {
	if (!lua_istable(L, lua_upvalueindex(METHOD_ACCEPTED)))
		return false;
	lua_pushvalue(L, -1);
	lua_rawget(L, lua_upvalueindex(METHOD_ACCEPTED));
	Acceptance acceptance = Acceptance(lua_tointeger(L, -1));
	lua_pop(L, 1);
	if (acceptance < p_needed)
		return false;
	remember_last_accepted(L, acceptance);
	return true;
}

// With a metatable on top (popped): records it in the closure's cache.
void cache_accept(lua_State *L, Acceptance p_acceptance) {
	if (!lua_istable(L, lua_upvalueindex(METHOD_ACCEPTED))) {
		lua_newtable(L);
		lua_replace(L, lua_upvalueindex(METHOD_ACCEPTED));
	}
	remember_last_accepted(L, p_acceptance);
	lua_pushinteger(L, p_acceptance);
	lua_rawset(L, lua_upvalueindex(METHOD_ACCEPTED));
}

// Puts the const class metatable in its upvalue on a method closure's first
// self check past the inline one: the metatable registered as "const " and
// the class's name. Most methods never meet a const object, and fetching it
// at registration built and looked up a string for every method of every
// class at each state's opening. Only a method closure has the upvalue:
// writing a missing one would overwrite Lua's shared nil.
void fetch_const_class(lua_State *L) {
	if (!is_method_closure(L) || !lua_isnil(L, lua_upvalueindex(METHOD_CONST_CLASS)))
		return;
	lua_pushvalue(L, lua_upvalueindex(METHOD_CLASS));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_isstring(L, -1)) {
		lua_pushfstring(L, "const %s", lua_tostring(L, -1));
		lua_rawget(L, LUA_REGISTRYINDEX);
		lua_replace(L, lua_upvalueindex(METHOD_CONST_CLASS));
	}
	lua_pop(L, 1);
}

bool is_known_self(lua_State *L, bool p_const) {
	Acceptance needed = p_const ? ACCEPTED_AS_CONST : ACCEPTED;
	return lua_rawequal(L, -1, lua_upvalueindex(METHOD_CLASS)) ||
			(p_const && lua_rawequal(L, -1, lua_upvalueindex(METHOD_CONST_CLASS))) ||
			is_last_accepted(L, needed) || cache_accepts(L, needed);
}

// Whether p_metatable, the self's read from its header (null where it is
// not read), is the one the closure accepted last, or its const class: the
// cases past its own class told without a push.
bool is_known_self_by_header(lua_State *L, bool p_const, const void *p_metatable) {
	auto is_upvalue = [L, p_metatable](int p_upvalue) { return lua_topointer(L, lua_upvalueindex(p_upvalue)) == p_metatable; };
	if (!p_metatable)
		return false;
	return is_upvalue(METHOD_LAST_ACCEPTED) ||
			(p_const && (is_upvalue(METHOD_CONST_CLASS) || is_upvalue(METHOD_LAST_ACCEPTED_AS_CONST)));
}

} // namespace

char lua_method_closure_mark;

// A function other than a method closure reads its missing upvalues as nil,
// so it never matches; only writing the cache needs to know it is one.
int lua_check_self(lua_State *L, const char *p_type, tolua_Error *r_error, bool p_const, const void *p_metatable) {
	if (p_const)
		fetch_const_class(L);
	if (is_known_self_by_header(L, p_const, p_metatable))
		return 1;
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

int lua_check_and_keep_self(lua_State *L, const char *p_type, LuaMethodCheck *r_check, bool p_const) {
	if (!lua_check_self(L, p_type, r_check, p_const, lua_self_header_metatable(L)))
		return 0;
	r_check->self = lua_self_object(L);
	return 1;
}

namespace {

// With p_type's remembered metatable (or nil) and the argument's metatable
// on top: whether they are the same.
bool is_remembered_metatable(lua_State *L, int p_index, const char *p_type) {
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_getmetatable(L, p_index)) {
		lua_pop(L, 1);
		return false;
	}
	bool same = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return same;
}

// The running method closure's memo of accepted arguments, made on first
// use; null in any other function, with none running (a check called from
// C), and where headers are not read (nothing reads it then).
LuaArgumentMemo *argument_memo(lua_State *L) {
	if (!LuaUserdataHeader::in_use() || LuaUserdataHeader::upvalue_pointer(L, METHOD_MARK) != &lua_method_closure_mark)
		return nullptr;
	void *memo = lua_touserdata(L, lua_upvalueindex(METHOD_ARGUMENT_MEMO));
	if (memo)
		return static_cast<LuaArgumentMemo *>(memo);
	memo = lua_newuserdata(L, sizeof(LuaArgumentMemo));
	lua_replace(L, lua_upvalueindex(METHOD_ARGUMENT_MEMO));
	return new (memo) LuaArgumentMemo{};
}

// Makes the metatable on top (kept) the one p_type accepted last in the
// running method closure's memo.
void memo_accept(lua_State *L, const char *p_type) {
	LuaArgumentMemo *memo = argument_memo(L);
	if (!memo)
		return;
	const void *metatable = lua_topointer(L, -1);
	if (memo->accepts(p_type, metatable))
		return;
	memo->slots[memo->next] = { p_type, metatable };
	memo->next = (memo->next + 1) % LUA_ARGUMENT_MEMO_SLOTS;
}

void remember_metatable(lua_State *L, int p_index, const char *p_type) {
	if (!lua_getmetatable(L, p_index))
		return;
	memo_accept(L, p_type);
	lua_pushlightuserdata(L, const_cast<char *>(p_type));
	lua_insert(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

void lua_method(lua_State *L, const char *p_name, lua_CFunction p_function) {
	const void *class_address = lua_topointer(L, -1);
	lua_pushstring(L, p_name);
	lua_pushvalue(L, -2);
	lua_pushnil(L); // the const class, fetched on first use
	lua_pushnil(L);
	lua_pushlightuserdata(L, &lua_method_closure_mark);
	lua_pushnil(L);
	lua_pushnil(L);
	lua_pushlightuserdata(L, const_cast<void *>(class_address));
	for (int upvalue = METHOD_FAST_CLASS_ADDRESS; upvalue <= METHOD_RESULT_METATABLE; upvalue++)
		lua_pushnil(L);
	lua_pushcclosure(L, p_function, METHOD_UPVALUES);
	lua_rawset(L, -3);
}

namespace {

// Whether the value on top is a method closure of the class whose
// metatable's address is p_class_address.
bool is_method_of(lua_State *L, const void *p_class_address) {
	if (!lua_iscfunction(L, -1) || !lua_getupvalue(L, -1, METHOD_MARK))
		return false;
	bool marked = lua_touserdata(L, -1) == &lua_method_closure_mark;
	lua_pop(L, 1);
	if (!marked || !lua_getupvalue(L, -1, METHOD_CLASS_ADDRESS))
		return false;
	bool own = lua_touserdata(L, -1) == p_class_address;
	lua_pop(L, 1);
	return own;
}

} // namespace

void lua_accept_class_twin(lua_State *L, int p_class, int p_twin, int p_upvalue) {
	const void *class_address = lua_topointer(L, p_class);
	const void *twin_address = lua_topointer(L, p_twin);
	lua_pushnil(L);
	while (lua_next(L, p_class)) {
		if (is_method_of(L, class_address)) {
			lua_pushlightuserdata(L, const_cast<void *>(twin_address));
			lua_setupvalue(L, -2, p_upvalue);
		}
		lua_pop(L, 1);
	}
}

void lua_keep_method_result_metatable(lua_State *L, const void *p_key) {
	// Only where headers are read is it read back; and no upvalue may be
	// asked for with no C function running (a push from engine code).
	if (!LuaUserdataHeader::in_use() || LuaUserdataHeader::upvalue_pointer(L, METHOD_MARK) != &lua_method_closure_mark)
		return;
	lua_pushvalue(L, -1);
	lua_replace(L, lua_upvalueindex(METHOD_RESULT_METATABLE));
	lua_pushlightuserdata(L, const_cast<void *>(p_key));
	lua_replace(L, lua_upvalueindex(METHOD_RESULT_KEY));
}

int lua_is_class_self(lua_State *L, const char *p_type, tolua_Error *r_error) {
	return lua_rawequal(L, 1, lua_upvalueindex(METHOD_CLASS)) || tolua_isusertable(L, 1, p_type, 0, r_error);
}

int lua_check_usertype_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error) {
	bool is_userdata = lua_type(L, p_index) == LUA_TUSERDATA;
	if (is_userdata && is_remembered_metatable(L, p_index, p_type)) {
		if (lua_getmetatable(L, p_index)) {
			memo_accept(L, p_type);
			lua_pop(L, 1);
		}
		return 1;
	}
	if (!tolua_isusertype(L, p_index, p_type, p_def, r_error))
		return 0;
	if (is_userdata)
		remember_metatable(L, p_index, p_type);
	return 1;
}

int lua_check_object_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error) {
	return !tolua_isvaluenil(L, p_index, r_error) && lua_is_usertype_argument(L, p_index, p_type, p_def, r_error) &&
			!lua_is_deleted_object(L, p_index, r_error);
}
