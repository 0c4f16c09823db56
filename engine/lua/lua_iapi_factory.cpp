#include "lua/lua_iapi_factory.h"

#include "lua/lua_function_arity.h"
#include "lua/lua_manager.h"
#include "lua/lua_values.h"
#include "lua/tolua_base.h"
#include "types/error_macros.h"
#include "types/iapi/iapi_persist.h"
#include "types/script_detach.h"
#include "types/script_lending.h"

LuaIAPIFactory *LuaIAPIFactory::instance = nullptr;

namespace {

// Function, type name, parameters and the message handler.
const int CALL_SLOTS = 4;

// Position 0 (what a script that left the function out passes) and
// positions past the top name no value.
bool names_stack_value(lua_State *L, int p_index) {
	int top = lua_gettop(L);
	if (p_index > 0)
		return p_index <= top;
	return p_index < 0 && (p_index >= -top || p_index <= LUA_REGISTRYINDEX);
}

// Registry key of the userdata whose collection tells that its state is
// closing (it is collected at no other time: the registry holds it).
const char CLOSE_WATCH_KEY = 0;

int forget_closed_state(lua_State *L) {
	LuaIAPIFactory *factory = LuaIAPIFactory::get_singleton();
	if (factory)
		factory->forget_state(L);
	return 0;
}

// Has the singleton forget the functions of L when L closes, so that nothing
// reaches into a closed state afterwards.
void watch_state_closing(lua_State *L) {
	lua_pushlightuserdata(L, (void *)&CLOSE_WATCH_KEY);
	lua_rawget(L, LUA_REGISTRYINDEX);
	bool watched = !lua_isnil(L, -1);
	lua_pop(L, 1);
	if (watched)
		return;
	lua_pushlightuserdata(L, (void *)&CLOSE_WATCH_KEY);
	lua_newuserdata(L, 1);
	lua_newtable(L);
	lua_pushcfunction(L, forget_closed_state);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void release_function(const LuaIAPIFactory::TypeData &p_type) {
	if (p_type.ls && p_type.slot != LUA_NOREF)
		luaL_unref(p_type.ls, LUA_REGISTRYINDEX, p_type.slot);
}

// What the function left on top of the stack, as an object of the IAPI tree.
// Converting through the counted reference checks the class: a value that
// is no engine object reads as null, an engine object outside the tree is
// refused by the checked conversion.
IAPIRef returned_object(lua_State *L) {
	IAPIRef object = lua_to_iref(L, -1, nullptr);
	ERR_FAIL_COND_V(object.is_null(), IAPIRef());
	return object;
}

// Calls the type's function, on top of the stack, as lua_dbcall does, with
// the arguments it reads.
int call_type_function(lua_State *L, const LuaIAPIFactory::TypeData &p_type_data, const String &p_type, const Table<String, Variant> &p_params) {
	if (p_type_data.arguments > 0)
		lua_push_string(L, p_type);
	if (p_type_data.arguments < 2) // the parameters would be dropped unseen: nothing to lend
		return lua_dbcall(L, p_type_data.arguments, 1);
	// The parameters are the caller's, often a temporary: lent for the call
	// only, so a function that keeps them cannot reach them afterwards.
	LuaLentObject params(L, const_cast<Table<String, Variant> *>(&p_params), "Table<String,Variant>");
	return lua_dbcall(L, 2, 1);
}

} // namespace

void LuaIAPIFactory::register_type(lua_State *L, String p_type, int p_func_index, bool p_singleton, const IAPI::MethodInfo &p_creation_params) {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND(!persist);
	ERR_FAIL_COND(!names_stack_value(L, p_func_index));

	TypeData ti;
	// A coroutine that registers a type may be gone when objects are made.
	ti.ls = LuaManager::get_main_state(L);
	ti.arguments = lua_visible_arguments(L, p_func_index, ti.arguments);
	lua_pushvalue(L, p_func_index);
	ti.slot = luaL_ref(L, LUA_REGISTRYINDEX);
	ERR_FAIL_COND(ti.slot == (-2));

	TypeData *replaced = type_info_table.getptr(p_type);
	if (replaced)
		release_function(*replaced);
	type_info_table.set(p_type, ti);
	watch_state_closing(ti.ls);
	persist->register_type(p_type, instance_func, p_singleton, p_creation_params, "");
}

IAPIRef LuaIAPIFactory::instance_func(const String &p_type, const Table<String, Variant> &p_params) {
	ERR_FAIL_COND_V(!instance, IRef<IAPI>());
	const TypeData *found = instance->type_info_table.getptr(p_type);
	if (!found) // asked again only to report the check as it reads
		ERR_FAIL_COND_V(!instance->type_info_table.has(p_type), IRef<IAPI>());
	const TypeData ti = *found;
	lua_State *ls = ti.ls;
	int ref = ti.slot;
	ERR_FAIL_COND_V(!ls, IRef<IAPI>());
	ERR_FAIL_COND_V(ref == (-2), IRef<IAPI>());
	ERR_FAIL_COND_V(lua_checkstack(ls, CALL_SLOTS) == 0, IRef<IAPI>());

	LuaManager::retop guard(ls);
	lua_rawgeti(ls, LUA_REGISTRYINDEX, ref);
	// A failed call has been printed with its traceback; nothing more to say.
	if (call_type_function(ls, ti, p_type, p_params) != 0)
		return IRef<IAPI>();
	return returned_object(ls);
}

void LuaIAPIFactory::forget_state(lua_State *p_state) {
	for (const String *key = type_info_table.next(nullptr); key; key = type_info_table.next(key)) {
		TypeData *type = type_info_table.getptr(*key);
		if (type->ls == p_state) {
			type->ls = nullptr;
			type->slot = LUA_NOREF;
		}
	}
}

LuaIAPIFactory::LuaIAPIFactory() {
	ERR_FAIL_COND(instance != 0);
	instance = this;
	script_lend(this); // the engine's factory: scripts use it, never free it
}

LuaIAPIFactory::~LuaIAPIFactory() {
	script_detach(this);
	for (const String *key = type_info_table.next(nullptr); key; key = type_info_table.next(key))
		release_function(*type_info_table.getptr(*key));
	release_singleton();
	type_info_table.clear();
}

void LuaIAPIFactory::release_singleton() {
	ERR_FAIL_COND(instance != this);
	instance = nullptr;
	script_end_lending(this);
}
