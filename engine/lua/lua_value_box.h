#ifndef LUA_VALUE_BOX_H
#define LUA_VALUE_BOX_H

// Copies that Lua owns (a Vector3 a binding returns by value, a cell read
// from a floor, a Variant's colour) live inside their own userdata: tolua's
// object pointer comes first and points at the copy right behind it. A copy
// costs one allocation, made and freed by Lua's collector, and nothing in the
// engine's pool. A trivially destructible copy needs no collector entry at
// all; any other one is entered like a heap copy, and its class's collector
// (lua_collect_usertype) then destroys it in place instead of freeing it.
//
// The userdata carries its class's metatable, no peer, and is entered in
// tolua's cache of userdata by address like any pushed object: a cast, a
// method returning a reference to its own object and an array field's
// accessor find this same userdata again by the copy's address, which stays
// put for the userdata's whole life. Nothing here raises a Lua error.

#include <lua.hpp>
#include <new>
#include <type_traits>

// The bytes in front of the copy: tolua's object pointer. Every copy is
// placed there, so Lua's userdata alignment (that of a pointer or a double)
// must be enough for it.
const size_t LUA_VALUE_BOX_OFFSET = sizeof(void *);

// Makes the userdata for a copy of p_size bytes and pushes it; its object
// pointer stays null until lua_finish_value_box, so a copy whose constructor
// throws leaves a userdata that reads as a deleted object and has nothing to
// collect. Answers the copy's place.
void *lua_new_value_box(lua_State *L, size_t p_size);

// With the userdata of lua_new_value_box on top, its copy constructed: aims
// its object pointer at the copy and makes it an object of the bound type
// p_type (nil, with a report, for a type tolua does not know). p_collect
// enters it for collection, for a copy that needs its destructor.
void lua_finish_value_box(lua_State *L, const char *p_type, bool p_collect);

// Whether the value at p_index is a userdata that holds its own copy at
// p_object (and not yet deleted).
bool lua_is_value_box(lua_State *L, int p_index, const void *p_object);

// Pushes a copy of p_value, of the bound type p_type, that Lua owns.
template <class T>
void lua_push_copy(lua_State *L, const T &p_value, const char *p_type) {
	static_assert(alignof(T) <= LUA_VALUE_BOX_OFFSET, "a copy must be aligned right behind tolua's object pointer");
	new (lua_new_value_box(L, sizeof(T))) T(p_value);
	lua_finish_value_box(L, p_type, !std::is_trivially_destructible<T>::value);
}

// Ends the life of the copy p_object of a value box (its memory goes with
// the userdata).
template <class T>
void lua_destroy_value(T *p_object) {
	typedef typename std::remove_cv<T>::type Class;
	if constexpr (!std::is_trivially_destructible<Class>::value)
		const_cast<Class *>(p_object)->~Class();
}

#endif
