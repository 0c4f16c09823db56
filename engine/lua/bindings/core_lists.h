#ifndef BINDINGS_CORE_LISTS_H
#define BINDINGS_CORE_LISTS_H

// Hand-written members of the bound lists (core.pkg): the walk (begin, an
// iterator's next and get) and indexed access, for every element type the
// lists are bound with. Iterators are element handles
// (lua/lua_element_handles.h) and the records an iterator's get gives are
// element views (lua/lua_views.h): they keep their list's userdata alive,
// and the list ends them when it removes their element (types/list.h), so
// a script that kept one gets "invalid 'self'" instead of a freed element.

#include <string>

#include "fileio/iapi_db.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_number.h"
#include "lua/lua_values.h"
#include "lua/lua_element_handles.h"
#include "lua/lua_views.h"
#include "types/iapi/iapi.h"
#include "types/list.h"

// How one element type crosses: its list's type name and, for its values,
// the argument check, the read and the push. Records cross by reference
// (views and copies, RecordElement); the other types as Lua values.
template <class T>
struct ListElement;

template <class T>
struct RecordElement {
	static constexpr bool by_reference = true;
	static bool check(lua_State *L, int p_index, tolua_Error *r_error) {
		const char *type = ListElement<T>::record;
		return !tolua_isvaluenil(L, p_index, r_error) && tolua_isusertype(L, p_index, type, 0, r_error)
				&& !lua_is_deleted_object(L, p_index, r_error);
	}
	static const T &read(lua_State *L, int p_index) { return *static_cast<const T *>(tolua_tousertype(L, p_index, nullptr)); }
	// The element's own record, inside the iterator at p_iterator.
	static void push_element(lua_State *L, int p_iterator, T &p_value, bool p_writable) {
		std::string type = std::string(p_writable ? "" : "const ") + ListElement<T>::record;
		lua_push_element_view(L, p_iterator, &p_value, type.c_str());
	}
	// A copy Lua owns, typed const: changing it would not reach the list.
	static void push_copy(lua_State *L, const T &p_value) {
		std::string type = std::string("const ") + ListElement<T>::record;
		lua_push_copy(L, p_value, type.c_str());
	}
};

// The elements that are Lua values: an iterator's get pushes a copy too.
template <class T>
struct ValueElement {
	static constexpr bool by_reference = false;
	static void push_element(lua_State *L, int, const T &p_value, bool) { ListElement<T>::push_copy(L, p_value); }
};

template <>
struct ListElement<IAPI::PropertyInfo> : RecordElement<IAPI::PropertyInfo> {
	static constexpr const char *list = "List<IAPI::PropertyInfo>";
	static constexpr const char *record = "IAPI::PropertyInfo";
};

template <>
struct ListElement<IAPI::MethodInfo> : RecordElement<IAPI::MethodInfo> {
	static constexpr const char *list = "List<IAPI::MethodInfo>";
	static constexpr const char *record = "IAPI::MethodInfo";
};

template <>
struct ListElement<IAPI::MethodInfo::ParamInfo> : RecordElement<IAPI::MethodInfo::ParamInfo> {
	static constexpr const char *list = "List<IAPI::MethodInfo::ParamInfo>";
	static constexpr const char *record = "IAPI::MethodInfo::ParamInfo";
};

template <>
struct ListElement<IAPI_DB::ListingElement> : RecordElement<IAPI_DB::ListingElement> {
	static constexpr const char *list = "List<IAPI_DB::ListingElement>";
	static constexpr const char *record = "IAPI_DB::ListingElement";
};

template <>
struct ListElement<int> : ValueElement<int> {
	static constexpr const char *list = "List<int>";
	static bool check(lua_State *L, int p_index, tolua_Error *r_error) { return tolua_isnumber(L, p_index, 0, r_error); }
	static int read(lua_State *L, int p_index) { return lua_number_to_integer<int>(lua_tonumber(L, p_index)); }
	static void push_copy(lua_State *L, int p_value) { lua_pushnumber(L, p_value); }
};

template <>
struct ListElement<String> : ValueElement<String> {
	static constexpr const char *list = "List<String>";
	static bool check(lua_State *L, int p_index, tolua_Error *r_error) { return tolua_isstring(L, p_index, 0, r_error); }
	static String read(lua_State *L, int p_index) { return lua_to_string(L, p_index); }
	static void push_copy(lua_State *L, const String &p_value) { lua_push_string(L, p_value); }
};

template <>
struct ListElement<Variant> : ValueElement<Variant> {
	static constexpr const char *list = "List<Variant>";
	static bool check(lua_State *L, int p_index, tolua_Error *r_error) { return lua_is_variant(L, p_index, r_error); }
	static Variant read(lua_State *L, int p_index) { return lua_to_variant(L, p_index); }
	static void push_copy(lua_State *L, const Variant &p_value) { lua_push_variant(L, p_value); }
};

template <>
struct ListElement<IAPIRef> : ValueElement<IAPIRef> {
	static constexpr const char *list = "List<IAPIRef>";
	static bool check(lua_State *L, int p_index, tolua_Error *r_error) { return lua_is_iref(L, p_index, 0, r_error); }
	static IAPIRef read(lua_State *L, int p_index) { return lua_to_iref(L, p_index, nullptr); }
	static void push_copy(lua_State *L, const IAPIRef &p_value) { lua_push_iref(L, p_value, "IAPI"); }
};

// The four type names of a list class.
struct ListTypeNames {
	std::string list, const_list, iterator, const_iterator;

	explicit ListTypeNames(const std::string &p_list) :
			list(p_list), const_list("const " + p_list), iterator(p_list + "::Iterator"),
			const_iterator("const " + p_list + "::Iterator") {}
};

// Made before main runs, so that every call of a walk reads them without a
// first-use check.
template <class T>
struct ListNames {
	static const ListTypeNames names;
};

template <class T>
const ListTypeNames ListNames<T>::names(ListElement<T>::list);

template <class T>
const ListTypeNames &list_type_names() {
	return ListNames<T>::names;
}

// Pushes p_element as an iterator of the list whose names are p_names, an
// element handle: of the userdata at p_owner, or, given p_sibling_block
// (the block of the iterator at p_owner), of that iterator's owner. Nil for
// none.
template <class T>
void push_iterator(lua_State *L, int p_owner, const ListTypeNames &p_names, typename List<T>::Iterator *p_element,
		bool p_writable, void *p_sibling_block) {
	if (!p_element) {
		lua_pushnil(L);
		return;
	}
	const char *type = (p_writable ? p_names.iterator : p_names.const_iterator).c_str();
	lua_push_element_handle(L, p_owner, p_sibling_block, p_element, p_element->script_handles(), type);
}

// The object of a self that may be of the plain or the const type p_names
// names (the const one is the one reported), with nothing after it;
// r_writable tells the plain type, r_block (when given) the self's block
// (null for a light userdata a script gave the class's metatable).
// Nearly every call's self is an object of the method closure's own class,
// the plain one, told from its header before anything else; any other self
// is checked as a bound method checks it, a compare with the closure's
// metatables for either class.
template <class S>
S *check_plain_or_const_self(lua_State *L, const std::string &p_plain, const std::string &p_const, const char *p_function,
		bool *r_writable, void **r_block = nullptr) {
	void *block = lua_own_class_self_block(L);
	*r_writable = block && lua_gettop(L) == 1;
	if (!*r_writable) {
		tolua_Error err;
		*r_writable = lua_is_self(L, p_plain.c_str(), &err);
		check_arguments(L, (*r_writable || lua_is_const_self(L, p_const.c_str(), &err)) && lua_is_noobj(L, 2, &err), p_function, &err);
	}
	S *self = block ? *static_cast<S **>(block) : nullptr;
	if (!self)
		self = check_self<S>(L, p_function);
	if (r_block && !block && lua_type(L, 1) == LUA_TUSERDATA)
		block = lua_touserdata(L, 1);
	if (r_block)
		*r_block = block;
	return self;
}

// begin(self): the first element, an iterator of the list's constness.
template <class T>
int list_begin(lua_State *L) {
	const ListTypeNames &names = list_type_names<T>();
	bool writable;
	List<T> *self = check_plain_or_const_self<List<T> >(L, names.list, names.const_list, "begin", &writable);
	push_iterator<T>(L, 1, names, self->begin(), writable, nullptr);
	return 1;
}

// next(self): the following element, nil after the last one.
template <class T>
int list_iterator_next(lua_State *L) {
	const ListTypeNames &names = list_type_names<T>();
	bool writable;
	void *block;
	typename List<T>::Iterator *self = check_plain_or_const_self<typename List<T>::Iterator>(
			L, names.iterator, names.const_iterator, "next", &writable, &block);
	push_iterator<T>(L, 1, names, self->next(), writable, block);
	return 1;
}

// get(self): the element's value; a record is the element's own.
template <class T>
int list_iterator_get(lua_State *L) {
	const ListTypeNames &names = list_type_names<T>();
	bool writable;
	typename List<T>::Iterator *self =
			check_plain_or_const_self<typename List<T>::Iterator>(L, names.iterator, names.const_iterator, "get", &writable);
	if (ListElement<T>::by_reference) // the record is a view the list must detach
		self->mark_script_visible();
	ListElement<T>::push_element(L, 1, self->get(), writable);
	return 1;
}

// The index argument at slot 2, when it names an element; the list reports
// any other.
template <class T>
bool element_index(lua_State *L, const List<T> &p_list, int *r_index) {
	*r_index = lua_number_to_integer<int>(lua_tonumber(L, 2));
	if (*r_index >= 0 && *r_index < p_list.size())
		return true;
	p_list[*r_index]; // only for the list's report
	return false;
}

// self[index]: a copy of the element (a record typed const), nil outside
// the list.
template <class T>
int list_geti(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, list_type_names<T>().const_list.c_str(), 0, &err) && tolua_isnumber(L, 2, 0, &err)
					&& tolua_isnoobj(L, 3, &err),
			".geti", &err);
	const List<T> *self = check_self<const List<T> >(L, "operator[]");
	int index;
	if (element_index(L, *self, &index))
		ListElement<T>::push_copy(L, (*self)[index]);
	else
		lua_pushnil(L);
	return 1;
}

// self[index] = value: replaces the element with a copy of the value;
// outside the list nothing changes.
template <class T>
int list_seti(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, list_type_names<T>().list.c_str(), 0, &err) && tolua_isnumber(L, 2, 0, &err)
					&& ListElement<T>::check(L, 3, &err) && tolua_isnoobj(L, 4, &err),
			".seti", &err);
	List<T> *self = check_self<List<T> >(L, "operator&[]");
	int index;
	if (element_index(L, *self, &index))
		(*self)[index] = ListElement<T>::read(L, 3);
	return 0;
}

#endif
