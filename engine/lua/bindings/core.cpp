// Hand-written entries of the core package.
#include "lua/bindings/core.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/opaque_collectors.h"
#include "lua/lua_values.h"
#include "lua/lua_number.h"
#include "lua/lua_ownership.h"
#include "types/iapi/iapi.h"
#include "types/list.h"
#include "types/variant.h"

namespace {

Sint32 bit_argument(lua_State *L, int p_arg) {
	// lua_isnumber also accepts strings that read as numbers, so "6" counts as 6; luaL_typerror
	// does not return.
	if (!lua_isnumber(L, p_arg))
		luaL_typerror(L, p_arg, "number");
	return lua_number_to_integer<Sint32>(lua_tonumber(L, p_arg));
}

// The const type of p_type collects as p_type does.
void share_collector_with_const(lua_State *L, const char *p_type) {
	luaL_getmetatable(L, p_type);
	lua_pushstring(L, ".collector");
	// The raw read sees only the metatable's own entry, so a collector that could be reached
	// through a base class is not copied.
	lua_rawget(L, -2);
	String const_type = String("const ") + p_type;
	luaL_getmetatable(L, const_type.ascii().get_data());
	// The stack now holds the plain metatable, its collector and the const metatable; without a
	// collector or a const metatable nothing is written.
	if (lua_isfunction(L, -2) && lua_istable(L, -1)) {
		lua_pushstring(L, ".collector");
		lua_pushvalue(L, -3);
		lua_rawset(L, -3);
	}
	lua_pop(L, 3);
}

} // namespace

int iapi_call(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "IAPI", 0, &err) && tolua_isstring(L, 2, 0, &err), "call", &err);
	IAPI *self = check_self<IAPI>(L, "call");
	String method = lua_to_string(L, 2);
	// A Lua error is an exception here: the list is freed as it passes.
	List<Variant> params;
	for (int i = 3; i <= lua_gettop(L); i++) {
		// Each value is checked before it is converted, and the object's call runs only after the
		// loop, so one bad value means the method is never called.
		check_arguments(L, lua_is_variant(L, i, &err), "call", &err);
		params.push_back(lua_to_variant(L, i));
	}
	lua_push_variant(L, self->call(method, params));
	return 1;
}

int bw_and(lua_State *L) {
	// All bits set leaves the first argument unchanged: 6 and 3 give -1 & 6 = 6, then 6 & 3 = 2.
	// Without arguments the result is -1.
	Sint32 bits = -1;
	for (int i = 1; i <= lua_gettop(L); i++)
		bits &= bit_argument(L, i);
	lua_pushnumber(L, bits);
	return 1;
}

int bw_or(lua_State *L) {
	Sint32 bits = 0;
	for (int i = 1; i <= lua_gettop(L); i++)
		bits |= bit_argument(L, i);
	lua_pushnumber(L, bits);
	return 1;
}

int variant_tostring(lua_State *L) {
	lua_settop(L, 1); // an absent argument is nil
	tolua_Error error;
	// A failed check only selects the fallback here; error is filled but never raised. Tables are
	// sent there before the Variant check is asked.
	if (lua_isnil(L, 1) || lua_istable(L, 1) || !lua_is_variant(L, 1, &error)) {
		lua_getfield(L, LUA_GLOBALSINDEX, "old_tostring");
		lua_pushvalue(L, 1);
		lua_call(L, 1, 1);
		return 1;
	}
	lua_push_string(L, lua_to_variant(L, 1).get_string());
	return 1;
}

int is_engine_owned(lua_State *L) {
	lua_pushboolean(L, lua_is_engine_owned(L, 1));
	return 1;
}

void core_register_collectors(lua_State *L) {
	set_collector(L, "DVector<String>", collect_opaque<DVector<String> >);
	set_collector(L, "DVector<double>", collect_opaque<DVector<double> >);
	set_collector(L, "IObjRef", collect_opaque<IObjRef>);
	for (const char *record : { "IAPI::PropertyInfo", "IAPI::MethodInfo", "IAPI::MethodInfo::ParamInfo", "IAPI_DB::ListingElement" })
		share_collector_with_const(L, record);
}
