// Operator events of bound classes, in front of tolua's.
#include "lua/lua_operator_events.h"

#include "lua/lua_object_boxes.h"

namespace {

enum EventUpvalue {
	EVENT_CLASS = 1, // the class metatable, where the operator's own closure holds it too
	EVENT_KEY, // the operator's name, ".add"
	EVENT_OPERATOR, // the operator function registered under it
	EVENT_STOCK, // the event the metatable held before (tolua's), a C function
	EVENT_OWN_OPERAND, // the overload taking an operand of the class, a C function; nil for none
	EVENT_QUIET_CLASS, // the class's quiet metatable (lua/lua_quiet_metatable.h); nil until made
	EVENT_UPVALUES = EVENT_QUIET_CLASS,
};

// What the operands at 1 and 2 are to the event.
enum Operands {
	FOREIGN_OPERANDS, // tolua's event's
	OWN_LEFT_OPERAND, // an object of exactly the class (or a copy of it) on the left, while the class still holds the operator
	OWN_OPERANDS, // and exactly two operands, both live objects carrying the same metatable
};

// The state whose event has just checked the operands of the overload it
// calls (lua_take_checked_operands); null at any other time.
thread_local const lua_State *checked_operands_state = nullptr;

// Marks the operands checked while the overload runs: however it ends, no
// later call finds them so.
class CheckedOperands {
public:
	explicit CheckedOperands(lua_State *L) { checked_operands_state = L; }
	~CheckedOperands() { checked_operands_state = nullptr; }
	CheckedOperands(const CheckedOperands &) = delete;
	CheckedOperands &operator=(const CheckedOperands &) = delete;
};

bool is_live_object(lua_State *L, int p_index) {
	return lua_type(L, p_index) == LUA_TUSERDATA && *static_cast<void **>(lua_touserdata(L, p_index));
}

// Whether the class still holds the event's operator under its name (a
// copy's quiet metatable holds no operators: tolua's event finds them in
// the class).
bool holds_operator(lua_State *L) {
	lua_pushvalue(L, lua_upvalueindex(EVENT_KEY));
	lua_rawget(L, lua_upvalueindex(EVENT_CLASS));
	bool holds = lua_rawequal(L, -1, lua_upvalueindex(EVENT_OPERATOR));
	lua_pop(L, 1);
	return holds;
}

// With the metatable of operand 1 on top, the class's or its quiet one:
// whether the operands are two live objects carrying it and nothing more.
bool is_own_operand_pair(lua_State *L) {
	if (lua_gettop(L) != 3 || !is_live_object(L, 1) || !is_live_object(L, 2) || !lua_getmetatable(L, 2))
		return false;
	bool same = lua_rawequal(L, -1, -2);
	lua_pop(L, 1);
	return same;
}

// (Called by hand with one operand, tolua's event hands the operator what
// it pushed itself.)
Operands classify_operands(lua_State *L) {
	if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1))
		return FOREIGN_OPERANDS;
	Operands operands = FOREIGN_OPERANDS;
	bool own_class = lua_rawequal(L, -1, lua_upvalueindex(EVENT_CLASS)) || lua_rawequal(L, -1, lua_upvalueindex(EVENT_QUIET_CLASS));
	if (own_class && holds_operator(L))
		operands = is_own_operand_pair(L) ? OWN_OPERANDS : OWN_LEFT_OPERAND;
	lua_pop(L, 1);
	return operands;
}

// The overload's results on top, p_results of them, made one as a call
// asking for one result makes them.
int first_result(lua_State *L, int p_results) {
	if (p_results == 0)
		lua_pushnil(L);
	else
		lua_settop(L, lua_gettop(L) - p_results + 1);
	return 1;
}

// As tolua's event does: the operator gets exactly the two operands, in a
// frame of its own (an error it raises names no line, as a C caller's), and
// gives one result. Tolua's event itself runs in this frame, where its
// errors name the script's line as before. Two objects of the class go to
// the overload that takes them, called here: nothing it checks can fail.
int operator_event(lua_State *L) {
	Operands operands = classify_operands(L);
	lua_CFunction own_operand = lua_tocfunction(L, lua_upvalueindex(EVENT_OWN_OPERAND));
	if (operands == OWN_OPERANDS && own_operand) {
		CheckedOperands checked(L);
		return first_result(L, own_operand(L));
	}
	if (operands == FOREIGN_OPERANDS)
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

void lua_install_operator_event(lua_State *L, const char *p_operator, lua_CFunction p_own_operand) {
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
	if (p_own_operand)
		lua_pushcfunction(L, p_own_operand);
	else
		lua_pushnil(L);
	lua_pushnil(L);
	lua_pushcclosure(L, operator_event, EVENT_UPVALUES);
	lua_rawset(L, metatable);
	lua_settop(L, metatable);
}

void lua_accept_quiet_operands(lua_State *L, int p_quiet) {
	p_quiet = lua_absolute_index(L, p_quiet);
	const int metatable = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, metatable)) {
		if (lua_tocfunction(L, -1) == operator_event && lua_getupvalue(L, -1, EVENT_CLASS)) {
			bool own = lua_rawequal(L, -1, metatable); // a base's event copied by hand is not this class's
			lua_pop(L, 1);
			if (own) {
				lua_pushvalue(L, p_quiet);
				lua_setupvalue(L, -2, EVENT_QUIET_CLASS);
			}
		}
		lua_pop(L, 1);
	}
}

bool lua_take_checked_operands(lua_State *L) {
	bool checked = checked_operands_state == L;
	checked_operands_state = nullptr;
	return checked;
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
