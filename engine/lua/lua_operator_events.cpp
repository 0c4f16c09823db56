// Operator events of bound classes, in front of tolua's.
#include "lua/lua_operator_events.h"

namespace {

enum EventUpvalue {
	EVENT_CLASS = 1, // the class metatable
	EVENT_KEY, // the operator's name, ".add"
	EVENT_OPERATOR, // the operator function registered under it
	EVENT_STOCK, // the event the metatable held before (tolua's), a C function
	EVENT_UPVALUES = EVENT_STOCK,
};

// Whether the operands at 1 and 2 are those the operator registered with
// this event expects first: an object of exactly the class on the left,
// while the class still holds that operator. (Called by hand with one
// operand, tolua's event hands the operator what it pushed itself.)
bool is_own_operand(lua_State *L) {
	if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1))
		return false;
	bool own = lua_rawequal(L, -1, lua_upvalueindex(EVENT_CLASS));
	if (own) {
		lua_pushvalue(L, lua_upvalueindex(EVENT_KEY));
		lua_rawget(L, -2);
		own = lua_rawequal(L, -1, lua_upvalueindex(EVENT_OPERATOR));
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return own;
}

// As tolua's event does: the operator gets exactly the two operands, in a
// frame of its own (an error it raises names no line, as a C caller's), and
// gives one result. Tolua's event itself runs in this frame, where its
// errors name the script's line as before.
int operator_event(lua_State *L) {
	if (!is_own_operand(L))
		return lua_tocfunction(L, lua_upvalueindex(EVENT_STOCK))(L);
	lua_pushvalue(L, lua_upvalueindex(EVENT_OPERATOR));
	lua_pushvalue(L, 1);
	lua_pushvalue(L, 2);
	lua_call(L, 2, 1);
	return 1;
}

// The C function without upvalues (tolua's event) that the engine's event
// named at p_event fronts; null when the metatable holds none.
lua_CFunction stock_event(lua_State *L, int p_metatable, int p_event) {
	lua_pushvalue(L, p_event);
	lua_rawget(L, p_metatable);
	if (lua_tocfunction(L, -1) == operator_event) { // an overload registered earlier
		lua_getupvalue(L, -1, EVENT_STOCK);
		lua_CFunction stock = lua_tocfunction(L, -1);
		lua_pop(L, 2);
		return stock;
	}
	lua_CFunction stock = lua_tocfunction(L, -1);
	if (stock && lua_getupvalue(L, -1, 1)) {
		lua_pop(L, 1);
		stock = nullptr;
	}
	lua_pop(L, 1);
	return stock;
}

} // namespace

void lua_install_operator_event(lua_State *L, const char *p_operator) {
	const int metatable = lua_gettop(L), event = metatable + 1;
	lua_pushfstring(L, "__%s", p_operator + 1);
	lua_CFunction stock = stock_event(L, metatable, event);
	lua_pushvalue(L, metatable);
	lua_pushstring(L, p_operator);
	lua_pushvalue(L, -1);
	lua_rawget(L, metatable);
	if (!stock || !lua_isfunction(L, -1)) {
		lua_settop(L, metatable);
		return;
	}
	lua_pushcfunction(L, stock);
	lua_pushcclosure(L, operator_event, EVENT_UPVALUES);
	lua_rawset(L, metatable);
	lua_settop(L, metatable);
}

int lua_is_operand(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error) {
	if (lua_type(L, p_index) == LUA_TUSERDATA && lua_type(L, 1) == LUA_TUSERDATA) {
		int top = lua_gettop(L);
		bool same = lua_getmetatable(L, p_index) && lua_getmetatable(L, 1) && lua_rawequal(L, -1, -2);
		lua_settop(L, top);
		if (same)
			return 1;
	}
	return tolua_isusertype(L, p_index, p_type, 0, r_error);
}
