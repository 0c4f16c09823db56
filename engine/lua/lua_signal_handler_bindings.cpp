/*
 * Checks the Lua arguments of the script class's two entries before any C++ handler code runs,
 * then hands the work to create_func or to the handler's virtual connect_signal.
 */
#include "lua/lua_signal_handler_bindings.h"

#include <tolua++.h>

#include "lua/bindings/signal_functions.h"
#include "lua/lua_conversions.h"
#include "lua/lua_signal_handler.h"
#include "lua/lua_slot.h"
#include "lua/lua_types.h"

namespace {

// The signal object at index 2 must be of the type the script names: its
// pointer is taken as a signal of that type.
int connect_checked(lua_State *L, LuaSignalHandler *p_handler) {
	String type = lua_to_string(L, 3);
	String held_type = lua_usertype_name(L, 2);
	// The names must match exactly: a "Signal<Method1<int> >" passed as "Signal<Method1<bool> >"
	// gives -1.
	ERR_FAIL_COND_V(held_type.empty() || held_type != type, -1);
	LuaSlot slot(L, 4);
	return p_handler->connect_signal(tolua_tousertype(L, 2, nullptr), type, slot);
}

} // namespace

int lua_signal_handler_create(lua_State *L) {
	tolua_Error err;
	if (!tolua_isusertable(L, 1, "LuaSignalHandler", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
		tolua_error(L, "#ferror in function 'create'.", &err);
		return 0;
	}
	ERR_FAIL_COND_V(!LuaSignalHandler::create_func, 0);
	lua_push_object(L, LuaSignalHandler::create_func(), "LuaSignalHandler");
	// Takes the userdata just pushed, so it must directly follow the push, which alone leaves the
	// object unowned by Lua.
	lua_register_gc_top(L);
	return 1;
}

int lua_signal_handler_connect_signal(lua_State *L) {
	tolua_Error err;
	// Index 4 goes unchecked because a slot may be any value; a fifth argument is an error.
	if (!tolua_isusertype(L, 1, "LuaSignalHandler", 0, &err) ||
			!tolua_isuserdata(L, 2, 0, &err) ||
			!tolua_isstring(L, 3, 0, &err) ||
			!tolua_isnoobj(L, 5, &err)) {
		tolua_error(L, "#ferror in function 'connect_signal'.", &err);
		return 0;
	}
	LuaSignalHandler *self = static_cast<LuaSignalHandler *>(tolua_tousertype(L, 1, nullptr));
	// tolua_error does not return, so self is non-null below.
	if (!self)
		tolua_error(L, "invalid 'self' in function 'connect_signal'", nullptr);
	lua_pushnumber(L, connect_checked(L, self));
	return 1;
}
