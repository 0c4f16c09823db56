// Object model bindings written by hand.
#include "lua/bindings/core_objects.h"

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

int push_property_info(lua_State *L, const IAPI::PropertyInfo &p_info) {
	lua_push_copy(L, p_info, PROPERTY_INFO_CLASS);
	return 1;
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
// then the type alone, whose failed check is the one reported.
int property_info_new_local(lua_State *L) {
	tolua_Error err;
	if (tolua_isusertable(L, 1, "IAPI::PropertyInfo", 0, &err) && lua_is_number_argument(L, 2, 0, &err) && lua_is_string_argument(L, 3, 0, &err) && lua_is_number_argument(L, 4, 1, &err) && lua_is_noobj(L, 5, &err)) {
		int type = lua_tonumber_typed(L, 2, 0);
		String path = tolua_toString(L, 3, 0);
		unsigned int usage_flags = lua_tonumber_typed(L, 4, IAPI::PropertyInfo::USAGE_DEFAULT);
		return push_property_info(L, IAPI::PropertyInfo(type, path, usage_flags));
	}
	check_arguments(L, tolua_isusertable(L, 1, "IAPI::PropertyInfo", 0, &err) && lua_is_number_argument(L, 2, 1, &err) && lua_is_noobj(L, 3, &err), "new", &err);
	int type = lua_tonumber_typed(L, 2, 0);
	return push_property_info(L, IAPI::PropertyInfo(type));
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
