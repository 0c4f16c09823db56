// Object model bindings written by hand.
#include "lua/bindings/core_objects.h"

#include <utility>

#include "fileio/deserializer.h"
#include "fileio/serializer.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/bindings/iapi_set_binding.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_values.h"
#include "lua/tolua_base.h"
#include "lua/tolua_support.h"
#include "types/iapi/global_vars.h"

namespace {

// The script asked an object for a method its class does not have.
Error missing_method(const char *p_method) {
	String message = String("pure-virtual method ") + p_method + " not implemented.";
	lua_State *L = lua_state_in_call();
	if (L)
		tolua_error(L, message.ascii().get_data(), nullptr);
	ERR_PRINT(message.ascii().get_data());
	return ERR_UNAVAILABLE;
}

const LuaClassKey PROPERTY_INFO_CLASS = { "IAPI::PropertyInfo" };

// Pushes a record constructed from p_arguments inside its userdata. Runs in
// a closure whose upvalue 1 is the record's class table (a method closure of
// the class, or its direct call below).
template <class... A>
int push_property_info(lua_State *L, A &&...p_arguments) {
	lua_push_class_value<IAPI::PropertyInfo>(L, PROPERTY_INFO_CLASS, std::forward<A>(p_arguments)...);
	return 1;
}

// The class table's own metatable is what tolua gives every class without a
// base, shared by all of them.
bool has_shared_class_metatable(lua_State *L, int p_class) {
	if (!lua_getmetatable(L, p_class))
		return false;
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_commonclass");
	bool shared = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return shared;
}

// tolua's call of a class table: its ".call" entry with the same arguments,
// first result only; the texts are tolua's.
int call_as_tolua_does(lua_State *L) {
	if (lua_istable(L, 1)) {
		lua_pushliteral(L, ".call");
		lua_rawget(L, 1);
		if (lua_isfunction(L, -1)) {
			lua_insert(L, 1);
			lua_call(L, lua_gettop(L) - 1, 1);
			return 1;
		}
	}
	tolua_error(L, "Attempt to call a non-callable object.", nullptr);
	return 0;
}

// The __call of a record class's own metatable. Upvalues: the class table,
// the text ".call" and the ".call" entry the class had when it got this
// metatable. While the called table's entry is still that one, its
// constructor runs here, as that entry would; any other entry is called as
// tolua calls one.
int direct_class_call(lua_State *L) {
	if (!lua_istable(L, 1))
		return call_as_tolua_does(L);
	lua_pushvalue(L, lua_upvalueindex(2));
	lua_rawget(L, 1);
	bool own_entry = lua_rawequal(L, -1, lua_upvalueindex(3));
	lua_pop(L, 1);
	return own_entry ? property_info_new_local(L) : call_as_tolua_does(L);
}

// Gives the class table at p_class a metatable of its own: a copy of the
// shared one, but for a __call that constructs without first calling
// tolua's class call and, from it, the ".call" entry (the function running
// now, at p_entry).
void give_direct_class_call(lua_State *L, int p_class, int p_entry) {
	lua_getmetatable(L, p_class);
	int shared = lua_gettop(L);
	lua_newtable(L);
	lua_pushnil(L);
	while (lua_next(L, shared)) {
		lua_pushvalue(L, -2);
		lua_insert(L, -2);
		lua_rawset(L, shared + 1);
	}
	if (lua_getmetatable(L, shared))
		lua_setmetatable(L, shared + 1);
	lua_pushliteral(L, "__call");
	lua_pushvalue(L, p_class);
	lua_pushliteral(L, ".call");
	lua_pushvalue(L, p_entry);
	lua_pushcclosure(L, direct_class_call, 3);
	lua_rawset(L, shared + 1);
	lua_setmetatable(L, p_class);
	lua_pop(L, 1);
}

IAPI *as_iapi(const IObj *p_object) {
	return dynamic_cast<IAPI *>(const_cast<IObj *>(p_object));
}

// parse or load of a Script: one text in, the Error and the text out.
int script_text_call(lua_State *L, const char *p_function, Error (Script::*p_method)(String)) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Script", 0, &err) && tolua_isstring(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err), p_function, &err);
	Script *self = check_self<Script>(L, p_function);
	String text = lua_to_string(L, 2);
	Error result = (self->*p_method)(text);
	lua_pushnumber(L, result);
	lua_push_string(L, text);
	return 2;
}

bool is_storage_mode(int p_mode) {
	return p_mode == Script::STORAGE_FILE || p_mode == Script::STORAGE_BUILT_IN;
}

} // namespace

Error iobj_serialize(const IObj *p_self, Serializer *p_serializer, Uint32 p_usage_flags) {
	IAPI *iapi = as_iapi(p_self);
	if (!iapi)
		return missing_method("IObj::serialize");
	return iapi->serialize(p_serializer, int(p_usage_flags));
}

Error iobj_deserialize(IObj *p_self, Deserializer *p_deserializer) {
	IAPI *iapi = as_iapi(p_self);
	if (!iapi)
		return missing_method("IObj::deserialize");
	return iapi->deserialize(p_deserializer);
}

// The checks and their order are the generated overloads': the full form,
// then the type alone, whose failed check is the one reported. A call from
// the class itself (upvalue 1) passes the first check at once.
int property_info_new_local(lua_State *L) {
	tolua_Error err;
	bool from_class = lua_rawequal(L, 1, lua_upvalueindex(1)) || tolua_isusertable(L, 1, "IAPI::PropertyInfo", 0, &err);
	if (from_class && lua_is_number_argument(L, 2, 0, &err) && lua_is_string_argument(L, 3, 0, &err) && lua_is_number_argument(L, 4, 1, &err) && lua_is_noobj(L, 5, &err)) {
		int type = lua_tonumber_typed(L, 2, 0);
		String path = tolua_toString(L, 3, 0);
		unsigned int usage_flags = lua_tonumber_typed(L, 4, IAPI::PropertyInfo::USAGE_DEFAULT);
		return push_property_info(L, type, std::move(path), usage_flags);
	}
	check_arguments(L, tolua_isusertable(L, 1, "IAPI::PropertyInfo", 0, &err) && lua_is_number_argument(L, 2, 1, &err) && lua_is_noobj(L, 3, &err), "new", &err);
	int type = lua_tonumber_typed(L, 2, 0);
	return push_property_info(L, type);
}

int property_info_class_call(lua_State *L) {
	if (lua_rawequal(L, 1, lua_upvalueindex(1)) && has_shared_class_metatable(L, 1)) {
		lua_pushvalue(L, 1);
		lua_pushliteral(L, ".call");
		lua_rawget(L, -2);
		give_direct_class_call(L, lua_gettop(L) - 1, lua_gettop(L));
		lua_pop(L, 2);
	}
	return property_info_new_local(L);
}

int iapi_set(lua_State *L) {
	return iapi_set_and_push<IAPI>(L, "IAPI", "set", [](IAPI *p_self, const String &p_path, const Variant &p_value) {
		p_self->set(p_path, p_value);
	});
}

int global_vars_set(lua_State *L) {
	return iapi_set_and_push<GlobalVars>(L, "GlobalVars", "set", [](GlobalVars *p_self, const String &p_path, const Variant &p_value) {
		p_self->set(p_path, p_value);
	});
}

int global_vars_base_set(lua_State *L) {
	return iapi_set_and_push<GlobalVars>(L, "Lua__GlobalVars", "GlobalVars__set", [](GlobalVars *p_self, const String &p_path, const Variant &p_value) {
		p_self->GlobalVars::set(p_path, p_value);
	});
}

Error lua_store_get_type(lua_State *L, ObjID p_id, String &r_type) {
	lua_pushnumber(L, p_id);
	lua_push_string(L, r_type);
	lua_override_call(L, 3, 2);
	Error result = lua_tonumber_typed(L, -2, 0);
	int type = lua_type(L, -1);
	if (type == LUA_TSTRING || type == LUA_TNUMBER)
		r_type = lua_to_string(L, -1);
	lua_pop(L, 2);
	return result;
}

Error persist_save(IAPI_Persist *p_self, IAPIRef p_object, String p_path) {
	return p_self->save(p_path, p_object);
}

int script_parse(lua_State *L) {
	return script_text_call(L, "parse", &Script::parse);
}

int script_load(lua_State *L) {
	return script_text_call(L, "load", &Script::load);
}

int script_set_storage_mode(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Script", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err), "set_storage_mode", &err);
	Script *self = check_self<Script>(L, "set_storage_mode");
	int mode = lua_tonumber_typed(L, 2, 0);
	ERR_FAIL_COND_V(!is_storage_mode(mode), 0);
	self->set_storage_mode(Script::StorageMode(mode));
	return 0;
}

Script::StorageMode lua_script_get_storage_mode(lua_State *L) {
	lua_override_call(L, 1, 1);
	int mode = lua_tonumber_typed(L, -1, 0);
	lua_pop(L, 1);
	ERR_FAIL_COND_V(!is_storage_mode(mode), Script::STORAGE_FILE);
	return Script::StorageMode(mode);
}
