#ifndef TOLUA_SUPPORT_H
#define TOLUA_SUPPORT_H

// The first include of every generated binding file (the project's tolua
// hook puts it there). It connects the generator's output to the engine:
// allocation through the static pool, the basic types String, Variant and
// IRef<T>, object pushes and numbers read for typed slots.

#include "os/memory.h"

// Objects made and freed by bindings live in the static pool. `delete`
// bindings call lua_delete_usertype instead (the hook rewrites them), so
// Mtolua_delete is left to the collectors, whose state is tolua_S.
#undef Mtolua_new
#undef Mtolua_delete
#undef Mtolua_new_dim
#undef Mtolua_delete_dim
#define Mtolua_new(m_exp) lua_constructed(memnew(m_exp))
#define Mtolua_delete(m_exp) lua_collect_usertype(tolua_S, m_exp)
#define Mtolua_new_dim(m_type, m_count) memnew_arr(m_type, m_count)
#define Mtolua_delete_dim(m_exp) memdelete_arr(m_exp)

#include <cstdlib>
#include <type_traits>

#include "lua/lua_text_cache.h"
#include "lua/lua_values.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_ownership.h"
#include "lua/lua_views.h"

// Construction that may be refused: a class whose constructor can leave an
// object unfinished declares lua_construction_refused(const Class*) beside
// its bindings; the `new` of its bindings then destroys such an object and
// pushes nil.
inline bool lua_construction_refused(const void *) {
	return false;
}
template <class T>
T *lua_constructed(T *p_object) {
	if (!lua_construction_refused(p_object))
		return p_object;
	memdelete(p_object);
	return nullptr;
}

// A required pointer argument (`tolua_required` in a package): nil fails
// the check as a value of the wrong type, naming p_type.
inline bool lua_is_present(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error) {
	if (!lua_isnil(L, p_index))
		return true;
	r_error->index = p_index;
	r_error->array = 0;
	r_error->type = p_type;
	return false;
}

// Numbers: the hook reads every number for a typed slot through this. A
// missing argument (a slot above the top) reads as 0 by itself, so only
// another default or a slot counted from the top needs tolua's count of the
// arguments.
inline LuaNumber lua_tonumber_typed(lua_State *L, int p_index, lua_Number p_def) {
	bool same_as_tolua = p_def == 0 && p_index > 0;
	return LuaNumber{ same_as_tolua ? lua_number_argument(L, p_index) : tolua_tonumber(L, p_index, p_def) };
}

// String: nil, a string or a number; nil reads as the empty text. Short
// strings passed again are not decoded again (lua/lua_text_cache.h).
inline int tolua_isString(lua_State *L, int p_index, int p_def, tolua_Error *r_error) {
	return tolua_isstring(L, p_index, p_def, r_error);
}
inline String tolua_toString(lua_State *L, int p_index, const String &p_def) {
	return lua_gettop(L) < abs(p_index) ? p_def : lua_to_text(L, p_index);
}
// The generator passes 0 when the parameter has no default.
inline String tolua_toString(lua_State *L, int p_index, int) {
	return lua_to_text(L, p_index);
}
inline void tolua_pushString(lua_State *L, const String &p_value) {
	lua_push_string(L, p_value);
}

// Variant: anything lua_is_variant accepts.
inline int tolua_isVariant(lua_State *L, int p_index, int p_def, tolua_Error *r_error) {
	if (p_def && lua_gettop(L) < abs(p_index))
		return 1;
	return lua_is_variant(L, p_index, r_error);
}
inline Variant tolua_toVariant(lua_State *L, int p_index, const Variant &p_def) {
	return lua_gettop(L) < abs(p_index) ? p_def : lua_to_variant(L, p_index);
}
inline Variant tolua_toVariant(lua_State *L, int p_index, int p_def) {
	return lua_gettop(L) < abs(p_index) ? Variant(p_def) : lua_to_variant(L, p_index);
}
inline void tolua_pushVariant(lua_State *L, const Variant &p_value) {
	lua_push_variant(L, p_value);
}

// IRef<T>: the hook names the trio after T (tolua_isIRef_Node, ...) and maps
// the check and the read to these; the push passes T's name.
inline int tolua_isIRef(lua_State *L, int p_index, int p_def, tolua_Error *r_error) {
	return lua_is_iref(L, p_index, p_def, r_error);
}
inline IRef<IObj> tolua_toIRef(lua_State *L, int p_index, IObj *p_def) {
	return lua_to_iref(L, p_index, p_def);
}

// Every object push of generated code: engine objects cross with Lua's
// counted reference, other objects as tolua pushes them. T must be complete.
template <class T>
void lua_push_usertype(lua_State *L, void *p_object, const char *p_type) {
	typedef typename std::remove_cv<T>::type Class;
	if constexpr (std::is_base_of<IObj, Class>::value)
		lua_push_iobj(L, static_cast<Class *>(p_object), p_type);
	else
		lua_push_object(L, p_object, p_type);
}

// The push of the object a generated constructor has just made.
template <class T>
void lua_push_new_usertype(lua_State *L, void *p_object, const char *p_type) {
	typedef typename std::remove_cv<T>::type Class;
	if constexpr (std::is_base_of<IObj, Class>::value)
		lua_push_new_iobj(L, static_cast<Class *>(p_object), p_type);
	else
		lua_push_object(L, p_object, p_type);
}

#endif
