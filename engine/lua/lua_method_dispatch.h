#ifndef LUA_METHOD_DISPATCH_H
#define LUA_METHOD_DISPATCH_H

// Fast dispatch of bound method calls: the check of their `self`, in front
// of tolua's own checks and giving their results (the lookup of a method on
// a bound object is lua/lua_class_events.h).
//
// A bound method is a C closure over the metatables of its class (upvalue
// 1) and of the const class (upvalue 2, nil until the closure's first self
// check past the inline one), a cache of the other metatables
// tolua accepted as its self (upvalue 3, a table made on first use:
// metatable -> ACCEPTED or ACCEPTED_AS_CONST), a mark telling the closure
// from any other (upvalue 4) and the metatables the cache accepted last as
// either (upvalues 5 and 6, nil at first), compared before the table is
// looked in, and the class metatable's address (upvalue 7). Where the
// linked Lua lets a userdata's header be read (lua/lua_userdata_header.h),
// a self whose metatable is the class or the last accepted one is told
// from its header without a push, and so is one whose metatable is the
// class's fast metatable (lua/lua_fast_metatable.h), whose address upvalue
// 8 holds once it is made (nil before), or its quiet metatable of copies
// (lua/lua_quiet_metatable.h), whose address upvalue 10 holds once it is
// made; upvalue 9 is a memo of the user type arguments it accepted
// (LuaArgumentMemo below). Upvalues 11 and 12 keep the metatable the
// closure gave its last copy returned by value and the push site's key
// (lua/lua_value_box.h) it was found for, nil at first: a method returning
// a cell or a vector on every call finds it there instead of in the
// registry. The self, the
// argument types and these upvalues are read from the call's frame, with no
// API call, where headers are read. Tolua's super classes only grow, so a
// metatable accepted once stays accepted; nothing rejected is remembered.

#include <tolua++.h>

#include "lua/lua_userdata_header.h"

// Registers p_function under p_name in the class table on top of the stack
// (a class metatable, tolua's current module) as a method closure.
void lua_method(lua_State *L, const char *p_name, lua_CFunction p_function);

// The upvalues of a method closure that hold its mark, its class
// metatable's address, its fast metatable's, its memo of accepted arguments
// (nil until its first user type argument is accepted) and its quiet
// metatable's address.
const int LUA_METHOD_MARK_UPVALUE = 4;
extern char lua_method_closure_mark; // its address, in that upvalue, marks a method closure
const int LUA_METHOD_CLASS_ADDRESS_UPVALUE = 7;
const int LUA_METHOD_FAST_CLASS_ADDRESS_UPVALUE = 8;
const int LUA_METHOD_ARGUMENT_MEMO_UPVALUE = 9;
const int LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE = 10;
const int LUA_METHOD_RESULT_KEY_UPVALUE = 11;
const int LUA_METHOD_RESULT_METATABLE_UPVALUE = 12;

// A method closure's memo of the user type arguments it accepted: pairs of
// a type text of the generated code (a string literal, by address) and the
// address of a metatable tolua accepted for it. A type may hold several
// pairs: a class's objects and its copies carry two metatables, and a
// script passing both in turn must not evict one with the other.
// Metatables tolua accepts are registered classes or their twins, kept by
// the registry for the state's life, which outlives every closure of it; so
// an address here always names the same table. A memo is full at
// LUA_ARGUMENT_MEMO_SLOTS pairs; a new one then takes the oldest slot.
const int LUA_ARGUMENT_MEMO_SLOTS = 4;
struct LuaArgumentMemo {
	struct Slot {
		const char *type;
		const void *metatable;
	};
	Slot slots[LUA_ARGUMENT_MEMO_SLOTS];
	int next; // the slot the next new pair takes

	bool accepts(const char *p_type, const void *p_metatable) const {
		for (const Slot &slot : slots)
			if (slot.type == p_type && slot.metatable == p_metatable)
				return true;
		return false;
	}
};

// Makes the method closures of the class table at p_class accept objects
// carrying its twin metatable at p_twin (lua/lua_fast_metatable.h) as their
// own class's (both absolute indexes): its address goes to upvalue
// p_upvalue, LUA_METHOD_FAST_CLASS_ADDRESS_UPVALUE or
// LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE.
void lua_accept_class_twin(lua_State *L, int p_class, int p_twin, int p_upvalue);

// The self check past the case lua_is_self answers inline: p_metatable is
// the self's metatable as lua_self_header_metatable read it.
int lua_check_self(lua_State *L, const char *p_type, tolua_Error *r_error, bool p_const, const void *p_metatable);

// The block of the self (argument 1) whose header may be read: null for
// any value but a full userdata, and where headers are not read. Read from
// the call's frame, without the API's index-to-address and type checks.
LUA_FRAME_READ void *lua_self_header_block(lua_State *L) {
	return LuaUserdataHeader::in_use() ? LuaUserdataHeader::first_argument_block(L) : nullptr;
}

// The metatable of the self read from its header: null for any value but a
// full userdata with a metatable, and where headers are not read.
LUA_FRAME_READ const void *lua_self_header_metatable(lua_State *L) {
	void *block = lua_self_header_block(L);
	return block ? LuaUserdataHeader::metatable(block) : nullptr;
}

// Whether p_metatable (non-null, so read from a header) is the closure's
// class metatable or one of its twins, whose addresses its upvalues are
// read from its frame in one walk. A function other than a method closure
// has fewer upvalues, or other values in them, and never matches. The fast
// metatable is compared first: an object without a peer, the most common
// self, carries it wherever its class has one.
LUA_FRAME_READ bool lua_is_closure_class(lua_State *L, const void *p_metatable) {
	const void *upvalues = p_metatable ? LuaUserdataHeader::closure_upvalues(L, LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE) : nullptr;
	return upvalues && (p_metatable == LuaUserdataHeader::pointer_at(upvalues, LUA_METHOD_FAST_CLASS_ADDRESS_UPVALUE) ||
							   p_metatable == LuaUserdataHeader::pointer_at(upvalues, LUA_METHOD_CLASS_ADDRESS_UPVALUE) ||
							   p_metatable == LuaUserdataHeader::pointer_at(upvalues, LUA_METHOD_QUIET_CLASS_ADDRESS_UPVALUE));
}

// The block of the self when it is a full userdata of the closure's own
// class, told from its header (its first word is the object); null
// otherwise, and where headers are not read.
LUA_FRAME_READ void *lua_own_class_self_block(lua_State *L) {
	void *block = lua_self_header_block(L);
	return block && lua_is_closure_class(L, LuaUserdataHeader::metatable(block)) ? block : nullptr;
}

// The self check of a bound method (argument 1) for class p_type (the
// generator's text, "X" or "const X"): the closure's metatables first, then
// tolua_isusertype, with its error record. Nearly every call's self is an
// object of the closure's own class, told here from its header and the
// call's frame, without an API call, before anything else is tried.
inline int lua_is_self(lua_State *L, const char *p_type, tolua_Error *r_error) {
	const void *metatable = lua_self_header_metatable(L);
	return lua_is_closure_class(L, metatable) || lua_check_self(L, p_type, r_error, false, metatable);
}

inline int lua_is_const_self(lua_State *L, const char *p_type, tolua_Error *r_error) {
	const void *metatable = lua_self_header_metatable(L);
	return lua_is_closure_class(L, metatable) || lua_check_self(L, p_type, r_error, true, metatable);
}

// The error record of a bound method's checks, in which its self check
// also leaves the self's object, so that the method reads it without
// finding the self again: tolua's checks take it as their own record.
struct LuaMethodCheck : tolua_Error {
	void *self; // once lua_is_self or lua_is_const_self passed: null for a deleted object
};

// The self check past the case lua_keep_self answers inline, keeping the
// object of a self it passes.
int lua_check_and_keep_self(lua_State *L, const char *p_type, LuaMethodCheck *r_check, bool p_const);

// lua_is_self and lua_is_const_self that keep the self's object in
// r_check: the checks of the generated methods. Nearly every call's self is
// an object of the closure's own class: that case is written into each
// method, where it makes no call and the method's next checks read the
// same frame.
LUA_FRAME_READ int lua_keep_self(lua_State *L, const char *p_type, LuaMethodCheck *r_check, bool p_const) {
	void *block = lua_own_class_self_block(L);
	if (!block)
		return lua_check_and_keep_self(L, p_type, r_check, p_const);
	r_check->self = *static_cast<void **>(block);
	return 1;
}

LUA_FRAME_READ int lua_is_self(lua_State *L, const char *p_type, LuaMethodCheck *r_check) {
	return lua_keep_self(L, p_type, r_check, false);
}

LUA_FRAME_READ int lua_is_const_self(lua_State *L, const char *p_type, LuaMethodCheck *r_check) {
	return lua_keep_self(L, p_type, r_check, true);
}

// The same for a static function called with a colon (its self is the class
// table, which is the class metatable): tolua_isusertable behind the
// closure's own class.
int lua_is_class_self(lua_State *L, const char *p_type, tolua_Error *r_error);

// The check of a user type argument at p_index, as tolua_isusertype(L,
// p_index, p_type, p_def, r_error) gives it: a userdata whose metatable is
// the one last accepted for this type text passes at once, without tolua's
// name compares and string lookups (a "const X" parameter given an X, a
// base class parameter given a derived object, take several). In a method
// closure, where headers are read, the closure's memo answers from the
// argument's header and the call's frame without an API call. Anything else
// is tolua's to judge; what it accepts becomes the remembered metatable (per
// method closure, and per Lua state keyed by the address of p_type, a
// string literal of the generated code). Tolua's super classes only grow,
// so what it accepted once stays accepted.
int lua_check_usertype_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error);

// The block of the argument at p_index when the running method closure's
// memo accepts it for p_type, read from its header and the call's frame,
// the closure's upvalues found once; null otherwise, and where headers are
// not read.
LUA_FRAME_READ const void *lua_memo_accepted_block(lua_State *L, int p_index, const char *p_type) {
	if (!LuaUserdataHeader::in_use() || p_index <= 0)
		return nullptr;
	const void *block = LuaUserdataHeader::argument_block(L, p_index);
	const void *upvalues = block ? LuaUserdataHeader::closure_upvalues(L, LUA_METHOD_ARGUMENT_MEMO_UPVALUE) : nullptr;
	bool in_method = upvalues && LuaUserdataHeader::pointer_at(upvalues, LUA_METHOD_MARK_UPVALUE) == &lua_method_closure_mark;
	const void *memo = in_method ? LuaUserdataHeader::block_at(upvalues, LUA_METHOD_ARGUMENT_MEMO_UPVALUE) : nullptr;
	bool accepted = memo && static_cast<const LuaArgumentMemo *>(memo)->accepts(p_type, LuaUserdataHeader::metatable(block));
	return accepted ? block : nullptr;
}

inline int lua_is_usertype_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error) {
	return lua_memo_accepted_block(L, p_index, p_type) || lua_check_usertype_argument(L, p_index, p_type, p_def, r_error);
}

// The check of an object passed by value or by reference at p_index: what
// (tolua_isvaluenil || !lua_is_usertype_argument || lua_is_deleted_object)
// refuses it refuses, with the same error record. A live object whose
// metatable the closure's memo accepts, nearly every call's, passes from
// its header and the call's frame, without a call.
int lua_check_object_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error);

LUA_FRAME_READ int lua_is_object_argument(lua_State *L, int p_index, const char *p_type, int p_def, tolua_Error *r_error) {
	const void *block = lua_memo_accepted_block(L, p_index, p_type);
	return (block && *static_cast<void *const *>(block)) || lua_check_object_argument(L, p_index, p_type, p_def, r_error);
}

// In a method closure, where headers are read, whose kept result metatable
// was found for the key at p_key: pushes it and answers true. False, with
// nothing pushed, anywhere else.
inline bool lua_push_method_result_metatable(lua_State *L, const void *p_key) {
	if (!LuaUserdataHeader::in_use() || LuaUserdataHeader::upvalue_pointer(L, LUA_METHOD_RESULT_KEY_UPVALUE) != p_key ||
			LuaUserdataHeader::upvalue_pointer(L, LUA_METHOD_MARK_UPVALUE) != &lua_method_closure_mark)
		return false;
	lua_pushvalue(L, lua_upvalueindex(LUA_METHOD_RESULT_METATABLE_UPVALUE));
	return true;
}

// With the metatable found for the key at p_key on top (kept there): makes
// it the running method closure's kept result metatable; nothing in any
// other function, with none running, or where headers are not read.
void lua_keep_method_result_metatable(lua_State *L, const void *p_key);

// tolua_isnoobj, tolua_isnumber and tolua_isstring (which the engine's
// String check is), answering the passing case without a call into tolua
// (and, for a positive slot where headers are read, from the call's frame).
inline int lua_argument_type(lua_State *L, int p_index) {
	return LuaUserdataHeader::in_use() && p_index > 0 ? LuaUserdataHeader::argument_type(L, p_index) : lua_type(L, p_index);
}

// The number at p_index (positive) as lua_tonumber reads it: from the
// call's frame for a number, where headers are read.
inline lua_Number lua_number_argument(lua_State *L, int p_index) {
	if (lua_argument_type(L, p_index) == LUA_TNUMBER && LuaUserdataHeader::in_use())
		return LuaUserdataHeader::argument_number(L, p_index);
	return lua_tonumber(L, p_index);
}

inline int lua_is_noobj(lua_State *L, int p_index, tolua_Error *r_error) {
	return lua_argument_type(L, p_index) == LUA_TNONE || tolua_isnoobj(L, p_index, r_error);
}

inline int lua_is_number_argument(lua_State *L, int p_index, int p_def, tolua_Error *r_error) {
	return lua_argument_type(L, p_index) == LUA_TNUMBER || tolua_isnumber(L, p_index, p_def, r_error);
}

inline int lua_is_string_argument(lua_State *L, int p_index, int p_def, tolua_Error *r_error) {
	return lua_argument_type(L, p_index) == LUA_TSTRING || tolua_isstring(L, p_index, p_def, r_error);
}

// The object of a checked user type value at p_index (a slot below the
// top): tolua_tousertype(L, p_index, 0), reading a userdata's pointer at
// once, from the call's frame where headers are read (a class instance
// table is left to tolua).
LUA_FRAME_READ void *lua_usertype_object(lua_State *L, int p_index) {
	void *userdata = LuaUserdataHeader::in_use() && p_index > 0 ? LuaUserdataHeader::argument_block(L, p_index) : nullptr;
	if (!userdata)
		userdata = lua_touserdata(L, p_index);
	return userdata ? *static_cast<void **>(userdata) : tolua_tousertype(L, p_index, nullptr);
}

// The object of a checked self, read from the call's frame where headers
// are read.
inline void *lua_self_object(lua_State *L) {
	void *block = lua_self_header_block(L);
	return block ? *static_cast<void **>(block) : lua_usertype_object(L, 1);
}

#endif
