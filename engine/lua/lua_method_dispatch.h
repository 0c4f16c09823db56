#ifndef LUA_METHOD_DISPATCH_H
#define LUA_METHOD_DISPATCH_H

// Fast dispatch of bound method calls: the lookup of a method on a bound
// object and the check of its `self`, in front of tolua's own functions and
// giving their results.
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

// Puts the engine's __index event in front of the one the class metatable on
// top of the stack holds, a closure of p_fallback with that many upvalues.
// For a string key on an object of the class it looks in the object's peer,
// then down the metatables (the class's, then its bases') for a value stored
// under the key; a key that reads as a number or names a bound variable, a
// lookup on anything else and a miss are left to p_fallback, which finds the
// same. p_fallback runs in the event's own frame with its upvalues in the
// same places, so its errors read as before.
const int LUA_CLASS_INDEX_FALLBACK_UPVALUES = 2;
void lua_install_class_index(lua_State *L, lua_CFunction p_fallback);
// Whether the class metatable on top of the stack has that event already.
bool lua_has_class_index(lua_State *L);

#endif
