#ifndef LUA_CONVERSIONS_H
#define LUA_CONVERSIONS_H

#include <lua.hpp>
#include <tolua++.h>

#include "types/iapi/iref.h"
#include "types/string/ustring.h"
#include "types/variant.h"

// The value layer between the engine and Lua. Engine objects cross as the one
// userdata tolua keeps per object, whose reference box (an "IRef<IObj>" in
// the registry table "tolua_irefbox", weak-keyed by that userdata) holds
// Lua's single counted reference. Variants cross as native Lua values where
// Lua has one and as Lua-owned copies otherwise. Nothing here raises a Lua
// error: checks fill a tolua_Error for the caller, and every function leaves
// the stack as documented (reads restore it, pushes add exactly one value).

// The absolute form of a stack index: relative indexes move as values are
// pushed (and tolua pushes while it checks); pseudo-indexes stay.
inline int lua_absolute_index(lua_State *L, int p_index) {
	return (p_index < 0 && p_index > LUA_REGISTRYINDEX) ? lua_gettop(L) + 1 + p_index : p_index;
}

// Text: UTF-8 in both directions; an invalid sequence, nil or a value that is
// not a string or number reads as the empty text.
void lua_push_string(lua_State *L, const String &p_text);
String lua_to_string(lua_State *L, int p_index);

// Pushes a pointer to an object of the type p_type as tolua does, nil for a
// null pointer; true when a userdata was pushed. p_type must be registered
// (register_usertypes registers every type the bindings use). A script
// object's new userdata gets the object's fields back (TOLUA_PEERS).
bool lua_push_object(lua_State *L, void *p_object, const char *p_type);

// Makes the userdata that lua_push_object hands out in L findable by their
// objects' addresses, for as long as L is open: script_detach(p_object)
// (types/script_detach.h) then detaches (lua/lua_types.h) every one of them
// in every state so tracked, including several userdata of one address
// pushed under types that tolua keeps apart. The binding package calls this
// once per state; the hook is set while at least one tracked state is open.
void lua_track_objects(lua_State *L);

// The registry table of the peers (script fields) of script objects whose
// wrapper keeps them for engine code, by the objects' addresses.
#define TOLUA_PEERS "tolua_peers"

// Engine objects. p_class is the class the binding declared, a "Lua__"
// wrapper class name, or "" when no class is known.
void lua_push_iobj(lua_State *L, IObj *p_iobj, const char *p_class);
void lua_push_iref(lua_State *L, const IRef<IObj> &p_ref, const char *p_class);
int lua_is_iref(lua_State *L, int p_index, int p_def, tolua_Error *p_error);
IRef<IObj> lua_to_iref(lua_State *L, int p_index, IObj *p_def);
// The counterpart of `delete` on an engine object: the userdata at p_index
// loses its box, and the box's reference is released at once (which destroys
// an object that nothing else holds). The userdata reads as null afterwards.
void lua_release_iobj(lua_State *L, int p_index);

// Variants.
void lua_push_variant(lua_State *L, const Variant &p_value);
int lua_is_variant(lua_State *L, int p_index, tolua_Error *p_error);
Variant lua_to_variant(lua_State *L, int p_index);

// Calls the function below the p_nargs arguments on top of the stack in
// protected mode, with the global named p_handler as message handler (none
// when that global is nil). Returns the lua_pcall status. On success only the
// p_nresults results remain above the height the stack had before the
// function was pushed; on failure the handler slot and the error value stay
// for the caller, which restores its stack height.
// The handler is a plain C name: this runs on every callback into Lua, and
// a String would be built and converted each time.
int lua_dbcall(lua_State *L, int p_nargs, int p_nresults, const char *p_handler = "print_traceback");

#endif
