#ifndef LUA_VALUE_BOX_H
#define LUA_VALUE_BOX_H

// Copies that Lua owns (a Vector3 a binding returns by value, a cell read
// from a floor, a Variant's colour) live inside their own userdata: tolua's
// object pointer comes first and points at the copy right behind it. A copy
// costs one allocation, made and freed by Lua's collector, and nothing in the
// engine's pool. No copy needs a collector entry in tolua's table: a
// trivially destructible one has nothing to end, and any other one keeps its
// destructor in the box's last word, which its class's finalizer runs in
// place (lua_end_box). Only a copy a script hands to tolua's collection
// (tolua.takeownership) is ended by its class's collector
// (lua_collect_usertype), which then destroys it in place instead of
// freeing it.
//
// The userdata carries its class's metatable and no peer; a quiet copy
// carries the class's quiet metatable instead, which has no __gc, so that
// Lua frees it as it frees a string (lua/lua_quiet_metatable.h). A cast and a
// method returning a reference to its own object find this same userdata
// again by the copy's address, which stays put for the userdata's whole
// life, through tolua's cache of userdata by address. A copy (a vector, a
// matrix, a cell, a property record: most values a script makes) is entered
// there only when something may look for it: a push of its address while it
// is an argument of the running call, or tolua.cast of it. (An array field's
// accessor holds its owner itself, lua/lua_views.h.) Entering a weak table
// costs more than the rest of the copy, by the million. Nothing here raises
// a Lua error.
//
// Every box starts with a header that says what its collection must do. A
// trivially destructible copy (and an element handle, lua/lua_element_handles.h)
// leaves the collector nothing to do beyond what Lua does to weak tables by
// itself, and a copy that needs its destructor only that destructor and the
// detachment of its views, so its class's finalizer, where one is reached
// (every copy with a destructor, a handle, a copy cast to a derived class
// or handed to tolua's collection, a finalizer called by hand), ends it at
// once (lua_end_box) instead of walking the detach tables and tolua's
// collection table. Marking a box finalized in Lua's header
// would spare both, but Lua then drops the box from the values of every
// weak table, alive or not: a script's data kept under a weak key, or a
// view's link to the owner it keeps alive, would lose it.

#include <lua.hpp>
#include <new>
#include <type_traits>
#include <utility>

#include "types/typedefs.h"

// What a box holds. With the guard after it, a tag no other userdata holds
// in its second word.
enum LuaBoxKind : Uint32 {
	LUA_BOX_COPY = 0x79706f43, // a copy that needs its destructor: LuaBoxDestroy in the last word
	LUA_BOX_QUIET_COPY = 0x74656951, // a trivially destructible copy
	LUA_BOX_ELEMENT_HANDLE = 0x6d656c45, // lua/lua_element_handles.h
	LUA_BOX_LENT = 0x746e654c, // an object lent for one call: lua/lua_lent_push.h
};

// The last bytes of every box's second word: they set its top bits, so that
// no address another userdata keeps there reads as a box.
const Uint16 LUA_BOX_GUARD = 0x754c;

// The bytes in front of a box's payload: tolua's object pointer (null once
// the box is detached), the kind, and what may have found the box since it
// was made. Only a box once entered in tolua's cache of userdata can be
// found there by a finalizer called by hand or by tolua's own pushes, and
// only such a box or one handed to tolua's collection (tolua.takeownership,
// lua_register_gc_top) can have a collector entry, so the collection of any
// other box skips both looks. Two words: a small copy (a vector, a
// quaternion, a matrix) and Lua's own header then fit one allocation size
// below the next.
struct LuaBoxHeader {
	void *object;
	LuaBoxKind kind;
	bool cached;
	bool collector_entry;
	Uint16 guard; // LUA_BOX_GUARD

	// Starts the header of a new box.
	void start(void *p_object, LuaBoxKind p_kind) {
		object = p_object;
		kind = p_kind;
		cached = false;
		collector_entry = false;
		guard = LUA_BOX_GUARD;
	}
	bool is_box() const { return guard == LUA_BOX_GUARD; }
};

static_assert(sizeof(LuaBoxHeader) == 2 * sizeof(void *), "a box's header is two words");

// Every copy is placed right behind the header, so Lua's userdata alignment
// (that of a pointer or a double) must be enough for it.
const size_t LUA_VALUE_BOX_OFFSET = sizeof(LuaBoxHeader);

// Ends the copy at p_copy in place: what a LUA_BOX_COPY keeps in its last
// word, behind its copy, for its finalizer to run without knowing its type.
typedef void (*LuaBoxDestroy)(void *p_copy);

// The class a push site always pushes (a generated result, a hand-written
// push of a fixed class). Keys have static storage duration and never
// change: each state's registry keeps the class metatable under the key's
// address once found, and the quiet metatable of its copies under the
// address of quiet_copies, so a later push takes it in one lookup, with no
// name to compare. Keys of equal names may share an address; they name
// one class.
struct LuaClassKey {
	const char *name;
	char quiet_copies = 0; // only its address is used
};

// Makes the userdata for a box with p_size bytes of payload and pushes it;
// its object pointer stays null until lua_finish_value_box, so a copy whose
// constructor throws leaves a userdata that reads as a deleted object and
// has nothing to collect. A LUA_BOX_COPY keeps p_destroy in its last word.
// Answers the payload's place.
void *lua_new_value_box(lua_State *L, size_t p_size, LuaBoxKind p_kind, LuaBoxDestroy p_destroy = nullptr);

// With the userdata of lua_new_value_box on top, its copy constructed: aims
// its object pointer at the copy and makes it an object of the bound type
// p_type (nil, with a report, for a type tolua does not know). A
// LUA_BOX_COPY keeps the class metatable, whose finalizer ends it; a
// LUA_BOX_QUIET_COPY gets the class's quiet metatable.
void lua_finish_value_box(lua_State *L, const char *p_type);
// The same for the class of p_class, with the header of the box on top at
// hand (p_box): a copy a binding returns is finished without finding it
// again.
void lua_finish_value_box(lua_State *L, const LuaClassKey &p_class, LuaBoxHeader *p_box);
// The same with the userdata of lua_new_value_box, whose header is p_box,
// below the class metatable of its type on top (nil for a type tolua does
// not know), which a push that checked the class first already holds.
void lua_finish_value_box_below_metatable(lua_State *L, LuaBoxHeader *p_box);
// The same in a method closure of the class p_class (lua/lua_method_dispatch.h),
// or in a function such a closure's C function runs in: the class metatable
// of a copy that needs its destructor is the closure's upvalue 1, read
// there instead of looked up.
void lua_finish_class_value_box(lua_State *L, const LuaClassKey &p_class, LuaBoxHeader *p_box);

// The header of the box at p_index, of any kind; null for anything else.
LuaBoxHeader *lua_box_header(lua_State *L, int p_index);

// The header of the box at p_index, when it is one of the quiet kinds;
// null for anything else.
LuaBoxHeader *lua_quiet_box(lua_State *L, int p_index);

// The start of a class finalizer (__gc) on the userdata at p_index. When it
// is a quiet box and Lua itself is collecting it, detaches it and answers
// true: the class's collector and the detach tables have nothing to do. A
// finalizer called by hand on a live quiet box that tolua's cache maps the
// object to, or on any box a script made Lua own (tolua.takeownership),
// answers false and goes the whole way; one called by hand on a quiet copy
// never entered in the cache detaches it as a collection would, since
// nothing can find it by address. A copy with a destructor that no script
// handed to tolua's collection is ended here however the finalizer was
// reached: detached (from the cache too, where it was entered), its views
// detached, then destroyed in place.
bool lua_end_box(lua_State *L, int p_index);

// Whether the value at p_index is a userdata that holds its own copy at
// p_object (and not yet deleted).
bool lua_is_value_box(lua_State *L, int p_index, const void *p_object);

// Notes that the value at p_index, when it is a copy or a handle, is about
// to be entered for tolua's collection: a quiet copy gets its class
// metatable back, whose finalizer ends the entry.
void lua_note_collector_entry(lua_State *L, int p_index);

// Pushes the metatable tolua registered for the class p_type, nil for a
// name tolua does not know: luaL_getmetatable, without hashing the name
// again on every push. The metatable found for a name is kept under the
// name's address and taken again while tolua still names that metatable
// so (the text at the address may have changed since); tolua keeps one
// metatable per class name for its state's life, also when a package
// registers the class again.
void lua_push_class_metatable(lua_State *L, const char *p_type);
// The same for a text of static storage, such as a literal of generated
// code, which names one class for good: the metatable kept under its
// address is taken without comparing the name.
void lua_push_static_class_metatable(lua_State *L, const char *p_type);

// lua_push_class_metatable for the class of p_class. A name tolua does
// not know yet pushes nil and is looked up again by the next push.
void lua_push_class_metatable(lua_State *L, const LuaClassKey &p_class);

// Enters in tolua's cache of userdata every copy among the arguments of the
// running call (the whole stack) whose copy is at p_object, so that a push
// of that address hands out the copy's own userdata. Every push of an
// object by address (lua_push_object) calls this first.
void lua_enter_value_boxes(lua_State *L, const void *p_object);

// Puts the engine's tolua.cast in front of tolua's, in a state where tolua is
// open: a copy or an element handle cast to another type is entered
// first, so the cast gives back its own userdata, which keeps the copy
// alive (or ends with the element). Likewise tolua.takeownership, which
// notes the collector entry it makes.
void lua_open_value_boxes(lua_State *L);

// The LuaBoxDestroy of copies of T.
template <class T>
void lua_destroy_copy(void *p_copy) {
	static_cast<T *>(p_copy)->~T();
}

// Pushes the userdata of a box holding a T constructed in place from
// p_arguments, still to be finished (lua_finish_value_box), and answers its
// header.
template <class T, class... A>
LuaBoxHeader *lua_push_unfinished_value(lua_State *L, A &&...p_arguments) {
	static_assert(alignof(T) <= alignof(LuaBoxHeader), "a copy must be aligned right behind the box's header");
	void *copy;
	if constexpr (std::is_trivially_destructible<T>::value)
		copy = new (lua_new_value_box(L, sizeof(T), LUA_BOX_QUIET_COPY)) T(std::forward<A>(p_arguments)...);
	else
		copy = new (lua_new_value_box(L, sizeof(T), LUA_BOX_COPY, lua_destroy_copy<T>)) T(std::forward<A>(p_arguments)...);
	return reinterpret_cast<LuaBoxHeader *>(static_cast<char *>(copy) - LUA_VALUE_BOX_OFFSET);
}

// The same holding a copy of p_value.
template <class T>
LuaBoxHeader *lua_push_unfinished_copy(lua_State *L, const T &p_value) {
	return lua_push_unfinished_value<T>(L, p_value);
}

// Pushes a copy of p_value, of the bound type p_type (or the class of a
// key), that Lua owns.
template <class T>
void lua_push_copy(lua_State *L, const T &p_value, const char *p_type) {
	lua_push_unfinished_copy(L, p_value);
	lua_finish_value_box(L, p_type);
}

template <class T>
void lua_push_copy(lua_State *L, const T &p_value, const LuaClassKey &p_class) {
	lua_finish_value_box(L, p_class, lua_push_unfinished_copy(L, p_value));
}

// lua_push_copy of a value of the class whose method is running
// (lua_finish_class_value_box): a method returning a value of its own class,
// such as an operator, pushes it without a lookup.
template <class T>
void lua_push_class_copy(lua_State *L, const T &p_value, const LuaClassKey &p_class) {
	lua_finish_class_value_box(L, p_class, lua_push_unfinished_copy(L, p_value));
}

// The same for a value constructed in its box from p_arguments: a
// constructor bound by hand builds its object where Lua keeps it.
template <class T, class... A>
void lua_push_class_value(lua_State *L, const LuaClassKey &p_class, A &&...p_arguments) {
	lua_finish_class_value_box(L, p_class, lua_push_unfinished_value<T>(L, std::forward<A>(p_arguments)...));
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
