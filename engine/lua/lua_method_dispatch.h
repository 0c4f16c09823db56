#ifndef LUA_METHOD_DISPATCH_H
#define LUA_METHOD_DISPATCH_H

// Fast dispatch of bound method calls: the check of their `self`, in front
// of tolua's own checks and giving their results (the lookup of a method on
// a bound object is lua/lua_class_events.h).
//
// A bound method is a C closure over the metatables of its class (upvalue
// 1) and of the const class (upvalue 2), a cache of the other metatables
// tolua accepted as its self (upvalue 3, a table made on first use:
// metatable -> ACCEPTED or ACCEPTED_AS_CONST) and a mark telling the
// closure from any other (upvalue 4). Tolua's super classes only grow, so a
// metatable accepted once stays accepted; nothing rejected is remembered.

#include <tolua++.h>

// Registers p_function under p_name in the class table on top of the stack
// (the metatable of class p_type, tolua's current module) as a method
// closure.
void lua_method(lua_State *L, const char *p_name, lua_CFunction p_function, const char *p_type);

// The self check of a bound method (argument 1) for class p_type (the
// generator's text, "X" or "const X"): the closure's metatables first, then
// tolua_isusertype, with its error record.
int lua_is_self(lua_State *L, const char *p_type, tolua_Error *r_error);
int lua_is_const_self(lua_State *L, const char *p_type, tolua_Error *r_error);
// The same for a static function called with a colon (its self is the class
// table, which is the class metatable): tolua_isusertable behind the
// closure's own class.
int lua_is_class_self(lua_State *L, const char *p_type, tolua_Error *r_error);

// The object of a checked self: tolua_tousertype(L, 1, 0), reading a
// userdata's pointer at once (a class instance table is left to tolua).
inline void *lua_self_object(lua_State *L) {
	void *userdata = lua_touserdata(L, 1);
	return userdata ? *static_cast<void **>(userdata) : tolua_tousertype(L, 1, nullptr);
}

#endif
