#ifndef BINDINGS_CORE_OBJECTS_H
#define BINDINGS_CORE_OBJECTS_H

#include <lua.hpp>

#include "types/iapi/iapi_persist.h"
#include "types/iapi/script.h"

// Hand-written entries of the object model's bindings (core.pkg): the
// members whose engine signature differs from what scripts are given, and
// the overrides a generated one cannot carry.

class Deserializer;
class Serializer;

// IObj serialize and deserialize: an engine object serializes as the IAPI
// it is; any other has no serialized form, which raises the pure-method
// error in the script that asked.
Error iobj_serialize(const IObj *p_self, Serializer *p_serializer, Uint32 p_usage_flags);
Error iobj_deserialize(IObj *p_self, Deserializer *p_deserializer);

// set(self, path, value) of IAPI and GlobalVars (through the virtual table)
// and GlobalVars__set of Lua__GlobalVars (GlobalVars' own): the value is
// pushed back after the call.
int iapi_set(lua_State *L);
int global_vars_set(lua_State *L);
int global_vars_base_set(lua_State *L);

// new_local and the class call of IAPI.PropertyInfo (type, path, usage
// flags, the last two optional): the record is a copy that Lua owns inside
// its own userdata (lua/lua_value_box.h), as a script makes one per property
// each time an object of a type written in Lua lists its properties.
int property_info_new_local(lua_State *L);
// The class call, reached through tolua's call of a class table, which
// finds ".call" by name on every call. The first one gives the class table
// a metatable of its own whose __call constructs at once, for as long as
// ".call" stays this entry; after that getmetatable(IAPI.PropertyInfo) is
// that copy of tolua's shared class metatable.
int property_info_class_call(lua_State *L);

// The Lua override of IAPI_DB::get_type, called with the instance's method
// and the instance on the stack: the first result is the Error, a second
// one (a string or a number) becomes the type name; without one the caller's
// String stays as it was.
Error lua_store_get_type(lua_State *L, ObjID p_id, String &r_type);

// IAPI_Persist save(self, object, path): the engine takes them the other way
// round.
Error persist_save(IAPI_Persist *p_self, IAPIRef p_object, String p_path);

// A second persistence object would hold no reference table: scripts' new
// destroys it and gives nil (after its constructor's reports).
inline bool lua_construction_refused(const IAPI_Persist *p_persist) {
	return p_persist != IAPI_Persist::get_singleton();
}

// The object owner registers IAPI objects only: a wrapper it would refuse
// (a bare Lua__IObj) is destroyed and scripts' new gives nil, with a report,
// instead of an object nothing owns. A class derived from IAPI is told at
// compile time, so its construction asks nothing at run time.
inline bool lua_construction_refused(const IAPI *) {
	return false;
}
inline bool lua_construction_refused(const IObj *p_object) {
	ERR_FAIL_COND_V(!dynamic_cast<const IAPI *>(p_object), true);
	return false;
}

// Script parse(self, text) and load(self, path): the Error, then the text
// as the call left it.
int script_parse(lua_State *L);
int script_load(lua_State *L);
// Script set_storage_mode(self, mode): a mode outside the storage modes is
// reported and not passed on.
int script_set_storage_mode(lua_State *L);
// The Lua override of Script::get_storage_mode: a number outside the
// storage modes is reported and read as STORAGE_FILE.
Script::StorageMode lua_script_get_storage_mode(lua_State *L);

#endif
