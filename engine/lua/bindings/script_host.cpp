// Hand-written entries of the script host package.
#include "lua/bindings/script_host.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/signal_functions.h"
#include "lua/lua_values.h"
#include "lua/lua_manager.h"
#include "lua/lua_number.h"
#include "lua/lua_signal_handler.h"
#include "lua/lua_slot.h"
#include "lua/lua_object_boxes.h"

namespace {

// (0, chunk) when the load left the chunk on the stack, else (code, message).
int push_load_result(lua_State *L, int p_code, const String &p_error) {
	lua_pushnumber(L, p_code);
	if (p_code == 0) {
		// The chunk was on top before the code was pushed, so the stack reads chunk, 0. Moving the
		// 0 below the chunk gives the order the script receives: 0, chunk.
		lua_insert(L, -2);
	} else {
		lua_push_string(L, p_error);
	}
	// Lua takes the two topmost values as the results, so anything a failed load left below them
	// does not matter.
	return 2;
}

// The signal object at index 2 must be of the type the script names: its
// pointer is taken as a signal of that type.
int connect_checked(lua_State *L, LuaSignalHandler *p_handler) {
	String type = lua_to_string(L, 3);
	String held_type = lua_usertype_name(L, 2);
	// The empty test is needed on its own: a light userdata has no type name, and a script passing
	// "" as the type would otherwise match it.
	ERR_FAIL_COND_V(held_type.empty() || held_type != type, -1);
	// A signal kept from an object that is gone has been detached.
	void *signal = tolua_tousertype(L, 2, nullptr);
	if (!signal)
		tolua_error(L, "invalid 'self' in function 'connect'", nullptr);
	// The slot is taken from index 4, which the caller's argument check leaves untested because
	// any value may serve.
	LuaSlot slot(L, 4);
	return p_handler->connect_signal(signal, type, slot);
}

} // namespace

int lua_manager_load_file(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "LuaManager", 0, &err) && tolua_isstring(L, 2, 0, &err) &&
					tolua_isstring(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"load_file", &err);
	LuaManager *self = check_self<LuaManager>(L, "load_file");
	String path = lua_to_string(L, 2);
	// The script's third argument only seeds this string. load_file gets its address and can
	// replace it, and push_load_result returns what it holds if the load fails.
	String error = lua_to_string(L, 3);
	int code = self->load_file(L, path, &error);
	return push_load_result(L, code, error);
}

int lua_manager_load_buffer(lua_State *L) {
	tolua_Error err;
	// Nil is ruled out separately because tolua_isusertype accepts it, and the buffer is
	// dereferenced below.
	check_arguments(L, tolua_isusertype(L, 1, "LuaManager", 0, &err) && !tolua_isvaluenil(L, 2, &err) &&
					tolua_isusertype(L, 2, "const DVector<Uint8>", 0, &err) && tolua_isstring(L, 3, 0, &err) &&
					tolua_isstring(L, 4, 0, &err) && tolua_isnoobj(L, 5, &err),
			"load_buffer", &err);
	LuaManager *self = check_self<LuaManager>(L, "load_buffer");
	const DVector<Uint8> *buffer = static_cast<const DVector<Uint8> *>(tolua_tousertype(L, 2, nullptr));
	String name = lua_to_string(L, 3);
	String error = lua_to_string(L, 4);
	int code = self->load_buffer(*buffer, L, name, &error);
	return push_load_result(L, code, error);
}

int lua_manager_load_args(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "LuaManager", 0, &err) && tolua_isnumber(L, 2, 0, &err) &&
					tolua_istable(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"load_args", &err);
	// Called only for its check of self: the work below is done on the calling state, not through
	// the manager.
	check_self<LuaManager>(L, "load_args");
	// With a table of 3 strings, a count of 5 becomes 3 and a count of -1 becomes 0, so the loop
	// never reads past the table's length.
	int count = CLAMP(lua_number_to_integer<int>(lua_tonumber(L, 2)), 0, int(lua_objlen(L, 3)));
	lua_createtable(L, count, 0);
	for (int i = 1; i <= count; i++) {
		lua_rawgeti(L, 3, i);
		// The exact type is compared because lua_isstring would also accept numbers.
		if (lua_type(L, -1) != LUA_TSTRING) {
			// No tolua check ran on this element, so the error is filled in by hand: argument 3,
			// not an array, and the expected type. Passing false then raises it.
			err = tolua_Error{ 3, 0, "table of strings" };
			check_arguments(L, false, "load_args", &err);
		}
		lua_rawseti(L, -2, i - 2); // value i - 1 of the list at i - 2, as load_args puts it
	}
	// The global is replaced only after every value has passed, so an error in the loop leaves the
	// previous "arg" in place. Three values end up at arg[-1], arg[0] and arg[1].
	lua_setfield(L, LUA_GLOBALSINDEX, "arg");
	return 0;
}

int lua_signal_handler_create(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertable(L, 1, "LuaSignalHandler", 0, &err) && tolua_isnoobj(L, 2, &err), "create", &err);
	// Returning 0 results reads as nil in the script. The test must come before the function
	// pointer is called.
	ERR_FAIL_COND_V(!LuaSignalHandler::create_func, 0);
	lua_push_object(L, LuaSignalHandler::create_func(), "LuaSignalHandler");
	// This works on the top of the stack, so it must follow the push directly, with the new
	// handler still there.
	lua_register_gc_top(L);
	return 1;
}

int lua_signal_handler_connect_signal(lua_State *L) {
	tolua_Error err;
	// Index 2 only has to be a userdata here; connect_checked compares its actual type. Index 4 is
	// skipped on purpose, and index 5 must be empty.
	check_arguments(L, tolua_isusertype(L, 1, "LuaSignalHandler", 0, &err) && tolua_isuserdata(L, 2, 0, &err) &&
					tolua_isstring(L, 3, 0, &err) && tolua_isnoobj(L, 5, &err),
			"connect_signal", &err);
	LuaSignalHandler *self = check_self<LuaSignalHandler>(L, "connect_signal");
	lua_pushnumber(L, connect_checked(L, self));
	return 1;
}

int lua_signal_handler_clear_connections(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "LuaSignalHandler", 0, &err) && tolua_isnoobj(L, 2, &err), "clear_connections", &err);
	// Only a full userdata without an object counts as deleted. Any other value still goes through
	// check_self, so a wrong self is not silently ignored.
	bool deleted = lua_type(L, 1) == LUA_TUSERDATA && !lua_self_object(L);
	if (!deleted)
		check_self<LuaSignalHandler>(L, "clear_connections")->clear_connections();
	return 0;
}
