#ifndef IAPI_SET_BINDING_H
#define IAPI_SET_BINDING_H

// The hand-written `set(self, path, value)` of object classes: the value is
// pushed back after the call, as the engine received it.

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_values.h"

// set on a T registered as p_type, with p_set doing the engine's part.
template <class T>
int set_and_push(lua_State *L, const char *p_type, const char *p_function, void (*p_set)(T *, const String &, const Variant &)) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isstring(L, 2, 0, &err) && lua_is_variant(L, 3, &err) && tolua_isnoobj(L, 4, &err), p_function, &err);
	T *self = check_self<T>(L, p_function);
	String path = lua_to_string(L, 2);
	Variant value = lua_to_variant(L, 3);
	p_set(self, path, value);
	lua_push_variant(L, value);
	return 1;
}

#endif
