#ifndef BINDINGS_IAPI_SET_BINDING_H
#define BINDINGS_IAPI_SET_BINDING_H

// set(self, path, value) of an engine object class, written by hand because
// scripts get the value back: the engine takes it by const reference, which
// the generator never pushes back.

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_text_cache.h"
#include "lua/lua_values.h"

// Checks self as a p_type, the path and the value, runs p_set (the engine's
// part) and pushes the value. p_function names the entry in argument errors.
// p_type is the class the entry is declared in: the hook registers it as a
// method closure of that class, whose metatables the self check tries first.
template <class T>
int iapi_set_and_push(lua_State *L, const char *p_type, const char *p_function, void (*p_set)(T *, const String &, const Variant &)) {
	tolua_Error err;
	check_arguments(L, lua_is_self(L, p_type, &err) && lua_is_string_argument(L, 2, 0, &err) && lua_is_variant(L, 3, &err) && lua_is_noobj(L, 4, &err), p_function, &err);
	T *self = check_self<T>(L, p_function);
	String path = lua_to_text(L, 2);
	Variant value = lua_to_variant(L, 3);
	p_set(self, path, value);
	lua_push_variant(L, value);
	return 1;
}

#endif
