/*
 * Lets Lua scripts call the manager's two load functions: tolua checks the arguments, the load
 * runs on the calling script's own stack, and push_load_result turns what it left there into two
 * return values.
 */
#include "lua/lua_manager_bindings.h"

#include <tolua++.h>

#include "lua/lua_conversions.h"
#include "lua/lua_manager.h"

namespace {

// (0, chunk) when the load left the chunk on the stack, else (code, message).
int push_load_result(lua_State *L, int p_code, const String &p_error) {
	lua_pushnumber(L, p_code);
	if (p_code == 0) {
		// The load left the chunk on top and the code went above it; the insert reorders them to
		// code, chunk.
		lua_insert(L, -2);
	} else {
		lua_push_string(L, p_error);
	}
	return 2;
}

} // namespace

int lua_manager_load_file(lua_State *L) {
	tolua_Error err;
	if (!tolua_isusertype(L, 1, "LuaManager", 0, &err) ||
			!tolua_isstring(L, 2, 0, &err) ||
			!tolua_isstring(L, 3, 0, &err) ||
			!tolua_isnoobj(L, 4, &err)) {
		tolua_error(L, "#ferror in function 'load_file'.", &err);
		return 0;
	}
	LuaManager *self = static_cast<LuaManager *>(tolua_tousertype(L, 1, nullptr));
	String path = lua_to_string(L, 2);
	// The script's text is only a starting value: a failed load overwrites it, and a successful
	// one does not return it.
	String error = lua_to_string(L, 3);
	if (!self)
		tolua_error(L, "invalid 'self' in function 'load_file'", nullptr);
	int code = self->load_file(L, path, &error);
	return push_load_result(L, code, error);
}

int lua_manager_load_buffer(lua_State *L) {
	tolua_Error err;
	if (!tolua_isusertype(L, 1, "LuaManager", 0, &err) ||
			tolua_isvaluenil(L, 2, &err) ||
			!tolua_isusertype(L, 2, "const DVector<Uint8>", 0, &err) ||
			!tolua_isstring(L, 3, 0, &err) ||
			!tolua_isstring(L, 4, 0, &err) ||
			!tolua_isnoobj(L, 5, &err)) {
		tolua_error(L, "#ferror in function 'load_buffer'.", &err);
		return 0;
	}
	LuaManager *self = static_cast<LuaManager *>(tolua_tousertype(L, 1, nullptr));
	const DVector<Uint8> *buffer = static_cast<const DVector<Uint8> *>(tolua_tousertype(L, 2, nullptr));
	String name = lua_to_string(L, 3);
	String error = lua_to_string(L, 4);
	if (!self)
		tolua_error(L, "invalid 'self' in function 'load_buffer'", nullptr);
	int code = self->load_buffer(*buffer, L, name, &error);
	return push_load_result(L, code, error);
}
