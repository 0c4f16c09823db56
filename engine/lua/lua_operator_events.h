#ifndef LUA_OPERATOR_EVENTS_H
#define LUA_OPERATOR_EVENTS_H

// The engine's arithmetic and comparison events of a bound class, in front
// of tolua's. Tolua's event looks the operator up by name (".add") down the
// metatables of the left operand, then calls it. The engine's event, one
// per class metatable that registers the operator, calls it at once when
// the left operand's metatable is exactly the class's (or the quiet one of
// its copies) and the class still holds that operator under its name. Everything else (a number, a const
// object or a subclass on the left, an operator replaced at run time, an
// event called by hand on anything) is tolua's event's, run in the engine's
// event's frame, so results and error texts (with or without the script's
// line) stay tolua's.

#include <tolua++.h>

//
// Most operands are two live objects of exactly the class (a + b of two
// vectors). When the class has an overload taking an operand of its own
// class (p_own_operand, generated), the event calls that overload's C
// function itself, in its own frame, having made every check the function
// would make: the function skips them (lua_take_checked_operands). Nothing
// can fail there, so no error names the script's line where tolua's frame
// would not. The function reads the class metatable as its upvalue 1, which
// the event's upvalue 1 is too (lua/lua_value_box.h, lua_push_class_copy).

// With a class metatable on top of the stack whose p_operator (".add",
// ".eq", ...; its event is "__add", "__eq") was just registered: puts the
// engine's event for it in front of the event the metatable holds.
// p_own_operand is the C function of the operator's overload that takes one
// operand of the class itself, null when none does. A metatable whose event
// is no C function without upvalues is left as it is.
void lua_install_operator_event(lua_State *L, const char *p_operator, lua_CFunction p_own_operand);

// Makes the operator events of the class metatable on top of the stack
// treat objects carrying its quiet metatable at p_quiet
// (lua/lua_quiet_metatable.h) as objects of exactly the class.
void lua_accept_quiet_operands(lua_State *L, int p_quiet);

// The first thing an overload taking an operand of its own class does:
// whether the engine's event called it with its operands checked (which
// answers true once).
bool lua_take_checked_operands(lua_State *L);

// The check of an operator's operand at p_index for the bound type p_type,
// made after the self check passed for a type that p_type accepts: an
// operand of the very metatable of the self passes at once, anything else
// gets tolua_isusertype, with its error record.
int lua_is_operand(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error);

#endif
