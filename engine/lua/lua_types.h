#ifndef LUA_TYPES_H
#define LUA_TYPES_H

#include <type_traits>

#include "lua/lua_conversions.h"
#include "os/memory.h"

// The bound type registry and who owns what Lua holds.
//
// Lua owns an object when tolua's "tolua_gc" table has an entry for it: the
// collector of its class then destroys it when Lua collects the userdata.
// Engine objects (classes derived from IObj) are the exception: their one
// owner on the Lua side is the reference box of their userdata, so their
// collectors free nothing and `delete` releases the box's reference.

// Makes every type name the bindings use known to tolua (a metatable under
// the name and one under "const " and the name), before any class is
// registered. Called once per Lua state by the binding package.
void register_usertypes(lua_State *L);

// Hands the userdata on top of the stack to Lua's collection. Nothing happens
// for a nil (a copy that could not be made); a class without a collector is
// reported and not handed over, since tolua would free its memory with the
// standard library instead of the pool it came from.
void lua_register_gc_top(lua_State *L);

// Pushes a copy of p_value, of the bound type p_type, that Lua owns.
template <class T>
void lua_push_copy(lua_State *L, const T &p_value, const char *p_type) {
	lua_push_object(L, memnew(T(p_value)), p_type);
	lua_register_gc_top(L);
}

// Ends every claim of Lua on the object of the userdata at p_index: no
// collector will run for it, a later push of its address makes a new
// userdata, and this userdata reads as null (a call through it raises the
// "invalid 'self'" error).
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

// `delete` called from Lua on the userdata at index 1.
template <class T>
void lua_delete_usertype(lua_State *L, T *p_self) {
	if constexpr (std::is_base_of<IObj, typename std::remove_cv<T>::type>::value)
		lua_release_iobj(L, 1);
	else {
		lua_detach_usertype(L, 1);
		memdelete(p_self);
	}
}

// The collector of a class: destroys a Lua-owned object and returns its
// memory to the static pool.
template <class T>
void lua_collect_usertype(T *p_self) {
	if constexpr (!std::is_base_of<IObj, typename std::remove_cv<T>::type>::value) {
		if (p_self)
			memdelete(p_self);
	}
}

#endif
