#ifndef LUA_OBJECT_BOXES_H
#define LUA_OBJECT_BOXES_H

#include <lua.hpp>
#include <tolua++.h>
#include <type_traits>

#include "lua/lua_registry_keys.h"
#include "lua/lua_value_box.h"
#include "os/memory.h"
#include "types/error_macros.h"
#include "types/script_lending.h"
#include "types/iapi/iref.h"

// Engine objects in Lua and who owns what Lua holds. Engine objects (classes
// derived from IObj) cross as the one userdata tolua keeps per object, which
// holds Lua's single counted reference: in its own block, behind the object
// pointer, where our pushes made it; in a reference box (an "IRef<IObj>" in
// the registry table "tolua_irefbox", weak-keyed by that userdata) where
// tolua made it. Their collectors free nothing: detaching the userdata
// (`delete`, or its collection) releases its reference. Any
// other object is owned by Lua when tolua's "tolua_gc" table has an entry
// for it: the collector of its class then destroys it when Lua collects the
// userdata. Nothing here raises a Lua error, and every function leaves the
// stack as documented (reads restore it, pushes add exactly one value).

// The absolute form of a stack index: relative indexes move as values are
// pushed (and tolua pushes while it checks); pseudo-indexes stay.
inline int lua_absolute_index(lua_State *L, int p_index) {
	return (p_index < 0 && p_index > LUA_REGISTRYINDEX) ? lua_gettop(L) + 1 + p_index : p_index;
}

// Pushes a new empty table whose weakness is p_mode ("k", "v" or "kv").
void lua_new_weak_table(lua_State *L, const char *p_mode);

// Pushes the registry table kept under the light userdata p_key (the
// address of a static of the caller), made on first use: weak as p_mode
// says, or strong for a null p_mode.
void lua_push_registry_table(lua_State *L, const void *p_key, const char *p_mode);
// The same under one of the registry's integer keys (lua_registry_keys.h).
void lua_push_registry_table(lua_State *L, LuaRegistryKey p_key, const char *p_mode);

// With a class's userdata cache at p_cache (anything else is left alone):
// drops its entry for p_object where that is the userdata at p_index;
// whether it was.
bool lua_drop_cache_entry(lua_State *L, int p_cache, int p_index, void *p_object);

// Pushes a pointer to an object of the type p_type as tolua does, nil for a
// null pointer; true when a userdata was pushed. p_type must be registered
// (register_usertypes registers every type the bindings use). A script
// object's new userdata gets the object's fields back (TOLUA_PEERS); one
// without a peer gets its class's fast metatable where the class has one
// (lua/lua_fast_metatable.h). Engine objects (lua_push_iobj) never do: a
// script instance makes its table their peer where no push sees it.
bool lua_push_object(lua_State *L, void *p_object, const char *p_type);

// lua_push_object, answering whether the push made a new userdata (false
// where it handed out one Lua had, or nil). p_type is a text of static
// storage, as the generated code's literals are: its address keys the
// class metatable found for it.
bool lua_push_object_made(lua_State *L, void *p_object, const char *p_type);

// Makes the userdata that lua_push_object hands out in L findable by their
// objects' addresses, for as long as L is open: script_detach(p_object)
// (types/script_detach.h) then detaches (below) every one of them
// in every state so tracked, including several userdata of one address
// pushed under types that tolua keeps apart. The binding package calls this
// once per state; the hook is set while at least one tracked state is open.
void lua_track_objects(lua_State *L);

// A state tracked by lua_track_objects that is running a function (a C
// function called from a script included), where a Lua error raised now
// reaches the script's protected call; null when none is.
lua_State *lua_state_in_call();

// The registry table of the peers (script fields) of script objects whose
// wrapper keeps them for engine code, by the objects' addresses.
#define TOLUA_PEERS "tolua_peers"

// Pushes the table TOLUA_PEERS, made on first use.
void lua_push_kept_peers(lua_State *L);

// Engine objects. p_class is the class the binding declared, a "Lua__"
// wrapper class name, or "" when no class is known: a text of static
// storage, as the generated code's literals are, since its address keys
// the class checks that a push of an object Lua already has remembers. An object whose last
// reference went gets no box: its own wrapper pushes it as a plain
// userdata (its overrides may run while it is released), anything else nil.
void lua_push_iobj(lua_State *L, IObj *p_iobj, const char *p_class);
void lua_push_iref(lua_State *L, const IRef<IObj> &p_ref, const char *p_class);
// lua_push_iobj of an object a constructor has just made. One that nothing
// took a reference to yet cannot have been handed to Lua, so the push looks
// for no userdata, held entry or script fields of it (the generated `new`).
void lua_push_new_iobj(lua_State *L, IObj *p_iobj, const char *p_class);
int lua_is_iref(lua_State *L, int p_index, int p_def, tolua_Error *p_error);
IRef<IObj> lua_to_iref(lua_State *L, int p_index, IObj *p_def);
// The counterpart of `delete` on an engine object: the userdata at p_index
// loses its reference, its own or its box's, which is released at once
// (destroying an object that nothing else holds). The userdata reads as
// null afterwards.
void lua_release_iobj(lua_State *L, int p_index);

// Hands the userdata on top of the stack to Lua's collection. Nothing happens
// for a nil (a copy that could not be made); a class without a collector is
// reported and not handed over, since tolua would free its memory with the
// standard library instead of the pool it came from.
void lua_register_gc_top(lua_State *L);

// Pushes the table of addresses to userdata that tolua keeps for the class
// hierarchy of the metatable at p_metatable (the registry's for a class
// without one).
void lua_push_userdata_cache(lua_State *L, int p_metatable);

// Ends every claim of Lua on the object of the userdata at p_index: no
// collector will run for it, a later push of its address makes a new
// userdata, this userdata reads as null (a call through it raises the
// "invalid 'self'" error), and the reference it holds in its own block,
// if any, is released (last, as that may destroy the object).
void lua_detach_usertype(lua_State *L, int p_index);

// Whether the value at p_index is the userdata of a deleted object, which an
// object check refuses as it refuses nil: r_error is set to {p_index, 0,
// "value"}.
inline bool lua_is_deleted_object(lua_State *L, int p_index, tolua_Error *r_error) {
	if (lua_type(L, p_index) != LUA_TUSERDATA || *(void **)lua_touserdata(L, p_index))
		return false;
	r_error->index = p_index;
	r_error->array = 0;
	r_error->type = "value";
	return true;
}

// `delete` called from Lua on the userdata at index 1. An object the engine
// only lent to scripts (types/script_lending.h) is refused with a report.
template <class T>
void lua_delete_usertype(lua_State *L, T *p_self) {
	bool engine_owned_and_lent = script_is_lent(script_lending_address(p_self));
	ERR_FAIL_COND(engine_owned_and_lent);
	if constexpr (std::is_base_of<IObj, typename std::remove_cv<T>::type>::value)
		lua_release_iobj(L, 1);
	else {
		bool in_value_box = lua_is_value_box(L, 1, p_self);
		lua_detach_usertype(L, 1);
		if (in_value_box)
			lua_destroy_value(p_self);
		else
			memdelete(p_self);
	}
}

// The collector of a class, for the userdata at index 1 holding p_self:
// destroys a Lua-owned object and returns its memory to the static pool, or
// only destroys a copy held inside the userdata itself.
template <class T>
void lua_collect_usertype(lua_State *L, T *p_self) {
	if constexpr (!std::is_base_of<IObj, typename std::remove_cv<T>::type>::value) {
		if (lua_is_value_box(L, 1, p_self))
			lua_destroy_value(p_self);
		else if (p_self)
			memdelete(p_self);
	}
}

#endif
