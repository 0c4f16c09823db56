#ifndef HANDWRITTEN_CHECKS_H
#define HANDWRITTEN_CHECKS_H

// The argument checks every hand-written binding starts with, raising the
// same errors as the generated bindings: "#ferror in function 'f'." for
// arguments that fail their tests, "invalid 'self' in function 'f'" for a
// self whose object is gone.

#include <cstdio>
#include <lua.hpp>
#include <tolua++.h>

#include "lua/lua_method_dispatch.h"

// Raises tolua's argument error of function p_function, naming the slot
// p_error records, when p_checks_passed is false.
inline void check_arguments(lua_State *L, bool p_checks_passed, const char *p_function, tolua_Error *p_error) {
	if (p_checks_passed)
		return;
	// Not on the stack: tolua names what stands at the failed slot, which may
	// be past the top.
	char message[128];
	snprintf(message, sizeof(message), "#ferror in function '%s'.", p_function);
	tolua_error(L, message, p_error);
}

// The object of the self argument (index 1), already checked to be a T;
// raises the "invalid 'self'" error when it reads as null.
template <class T>
T *check_self(lua_State *L, const char *p_function) {
	T *self = static_cast<T *>(lua_self_object(L));
	if (!self) {
		char message[128];
		snprintf(message, sizeof(message), "invalid 'self' in function '%s'", p_function);
		tolua_error(L, message, nullptr);
	}
	return self;
}

#endif
