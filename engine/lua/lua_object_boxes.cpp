// Engine objects in Lua: pushes, reference boxes, peers, detach tracking
// and collectors.
#include "lua/lua_object_boxes.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "lua/lua_fast_metatable.h"
#include "lua/lua_manager.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_ownership.h"
#include "lua/lua_registry_keys.h"
#include "lua/lua_userdata_header.h"
#include "lua/lua_value_box.h"
#include "lua/lua_values.h"
#include "lua/lua_views.h"
#include "types/script_detach.h"

namespace {

// The type of the value on top of the stack, read from its slot where
// headers are read: pushes, detaches and releases test nearly every value
// they push (a kept table, or nil for an absent entry).
inline int top_type(lua_State *L) {
	return LuaUserdataHeader::in_use() ? LuaUserdataHeader::top_type(L) : lua_type(L, -1);
}

// Metatable keys read on every push, detach and collection: their Lua
// strings are kept by these addresses (lua_push_literal_string) rather than
// hashed again on each use.
const char USERDATA_CACHE[] = "tolua_ubox";
const char COLLECTOR[] = ".collector";

const char *const BOX_TYPE = "IRef<IObj>";
// The type text of an engine object argument; its address keys the
// remembered metatable of the argument checks below.
const char *const IOBJ_TYPE = "IObj";
const LuaClassKey IOBJ_CLASS = { IOBJ_TYPE };
const LuaClassKey BOX_CLASS = { BOX_TYPE };

// The block of the userdata our pushes make for an engine object: tolua's
// object pointer first (null once detached, as in every object's userdata),
// then Lua's counted reference to the object, null while the userdata holds
// none (a releasing object's own wrapper push, below) and from its release
// on. Detaching the userdata releases the reference, so it is null whenever
// Lua frees the block, which runs no destructor. No other userdata of a
// bound class has this length without a box's guard in its second word
// (lua/lua_value_box.h); tolua's own userdata are one word long, and hold
// their reference in a box of the registry table "tolua_irefbox" instead.
struct EngineObjectBlock {
	void *object;
	IRef<IObj> reference;
};

// The reference of the userdata at p_index when our push made it for an
// engine object, null or not; null for any other value.
IRef<IObj> *reference_slot(lua_State *L, int p_index) {
	if (lua_argument_type(L, p_index) != LUA_TUSERDATA)
		return nullptr;
	void *block = lua_touserdata(L, p_index);
	size_t length = LuaUserdataHeader::in_use() ? LuaUserdataHeader::length(block) : lua_objlen(L, p_index);
	if (length != sizeof(EngineObjectBlock) || static_cast<const LuaBoxHeader *>(block)->is_box())
		return nullptr;
	return &static_cast<EngineObjectBlock *>(block)->reference;
}

// Pushes registry[p_literal] (a static text: see lua_push_literal_string).
void push_registry_field(lua_State *L, const char *p_literal) {
	lua_push_literal_string(L, p_literal);
	lua_rawget(L, LUA_REGISTRYINDEX);
}

// The userdata of each pushed object but the one of an engine object that
// holds Lua's reference in its own block (its object outlives it, and
// tolua's cache finds it), by the object's address, in a table
// with weak values (registry[KEPT_HELD_KEY]): the userdata itself, or a set
// of them when tolua made several (classes of unrelated trees keep separate
// userdata caches). A set has weak values, keyed by each userdata's block,
// and lives while one of its members does: registry[KEPT_SETS_KEY] (weak
// keys) maps each member to it.
//
// Userdata the engine keeps alive while it borrows their objects
// (types/script_borrowing.h), in registry[KEPT_BORROWED_KEY]: by the
// object's address, a strong table of its userdata with the count of holds
// in "n". Made with the tracking of a state (lua_track_objects).
//
// The registry key of the userdata that unlinks a tracked state.
char sentinel_key;

// A tracked state, in the memory of a userdata of that state whose
// collection (at the latest when the state closes) unlinks it.
struct TrackedState {
	lua_State *state;
	TrackedState *next;
};

TrackedState *tracked_states = nullptr;

inline void push_kept_value(lua_State *L, LuaRegistryKey p_key);

// Pushes the userdata cache of the engine objects' metatable, nil where
// there is none yet. tolua gives a class tree its cache as it registers the
// root and never replaces it: every class derived from IObj shares this one.
void find_object_cache(lua_State *L) {
	push_kept_value(L, KEPT_OBJECT_METATABLE_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_push_userdata_cache(L, -1);
		if (top_type(L) != LUA_TTABLE) {
			lua_pop(L, 1);
			lua_pushnil(L);
		}
	}
	lua_remove(L, -2);
}

// Pushes, the long way, what the registry keeps under p_key once found
// (lua/lua_registry_keys.h): registry tables made once per state under a
// name and never replaced (tolua's collector entries in tolua_open, the
// reference boxes in the binding package's open, the kept peers on their
// first use); tolua's name of a class's userdata cache; the metatable of
// engine objects (tolua keeps one per class name for the state's life);
// the class metatables of static type texts, made on first use; the
// engine objects' userdata cache. Nil where it does not exist yet.
void find_kept_value(lua_State *L, LuaRegistryKey p_key) {
	switch (p_key) {
		case KEPT_REFERENCE_BOXES_KEY:
			lua_getfield(L, LUA_REGISTRYINDEX, "tolua_irefbox");
			return;
		case KEPT_COLLECTOR_ENTRIES_KEY:
			lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
			return;
		case KEPT_PEERS_KEY:
			lua_getfield(L, LUA_REGISTRYINDEX, TOLUA_PEERS);
			return;
		case KEPT_CACHE_NAME_KEY:
			lua_pushstring(L, USERDATA_CACHE);
			return;
		case KEPT_OBJECT_METATABLE_KEY:
			lua_push_class_metatable(L, IOBJ_CLASS);
			return;
		case KEPT_STATIC_TYPES_KEY:
		case KEPT_OBJECT_CLASSES_KEY:
			lua_newtable(L);
			return;
		case KEPT_OBJECT_CACHE_KEY:
			find_object_cache(L);
			return;
		default:
			lua_pushnil(L);
	}
}

// With the nil that the registry held under p_key on top: replaces it with
// what find_kept_value finds, kept from now on where it exists.
void find_and_keep_value(lua_State *L, LuaRegistryKey p_key) {
	lua_pop(L, 1);
	find_kept_value(L, p_key);
	if (top_type(L) == LUA_TNIL)
		return;
	lua_pushvalue(L, -1);
	lua_rawseti(L, LUA_REGISTRYINDEX, p_key);
}

// Pushes the value kept under p_key (nil where there is none yet): a
// table of held or borrowed userdata, or what find_kept_value finds, kept
// once it exists. An integer key needs no hashing of a name and no second
// lookup of one. Inline, as pushes, detaches and releases read a score of
// these per script object and nearly always find them.
inline void push_kept_value(lua_State *L, LuaRegistryKey p_key) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_key);
	if (top_type(L) == LUA_TNIL)
		find_and_keep_value(L, p_key);
}

// Whether tolua's collection table of any state may hold an engine
// object's address: false until a userdata that may hold one is handed to
// that collection (lua_register_gc_top, tolua.takeownership: the only ways
// an entry is made; one the engine gives back was made so first), then true
// for good. Before that the table holds only objects of other classes,
// whose entries go before their memory does (their collection, or their
// detachment when the engine destroys them), so detaching an engine
// object's own userdata has no entry to drop.
bool object_collector_entries = false;

// Whether the class metatable at p_metatable is an engine object class's:
// it shares the engine objects' userdata cache. Pushes nothing.
bool shares_object_cache(lua_State *L, int p_metatable) {
	lua_push_userdata_cache(L, p_metatable);
	push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
	bool shares = top_type(L) == LUA_TTABLE && lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return shares;
}

// Whether the userdata at p_index, about to be handed to tolua's
// collection by an engine binding, may hold an engine object: one of ours
// holding its reference, or any of a class derived from IObj (they share
// the engine objects' userdata cache).
bool may_hold_engine_object(lua_State *L, int p_index) {
	if (reference_slot(L, p_index))
		return true;
	if (!lua_getmetatable(L, p_index))
		return false;
	bool shares_cache = shares_object_cache(L, -1);
	lua_pop(L, 1);
	return shares_cache;
}

// tolua.takeownership, fronting the function it replaced (upvalue 1).
// A script may cast any object to any class first, so every userdata
// but a box counts.
int take_ownership_noting_objects(lua_State *L) {
	if (!lua_box_header(L, 1))
		object_collector_entries = true;
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	return lua_gettop(L);
}

// Puts take_ownership_noting_objects in front of tolua.takeownership,
// where tolua is open.
void front_take_ownership(lua_State *L) {
	lua_getfield(L, LUA_GLOBALSINDEX, "tolua");
	if (lua_istable(L, -1)) {
		lua_getfield(L, -1, "takeownership");
		if (lua_isfunction(L, -1)) {
			lua_pushcclosure(L, take_ownership_noting_objects, 1);
			lua_setfield(L, -2, "takeownership");
		} else
			lua_pop(L, 1);
	}
	lua_pop(L, 1);
}

void restore_peer(lua_State *L, void *p_object);
void track_userdata(lua_State *L, void *p_object);
void detach_live_userdata(lua_State *L, int p_index, void **p_slot, IRef<IObj> *p_reference);

// The type a push names: its text, and whether that text has static
// storage (a literal of generated code), so that its address names one
// class for good.
struct PushedType {
	const char *name;
	bool is_static;
};

// Pushes the metatable of the class p_type as luaL_getmetatable does. A
// static text's is found by its address in registry[KEPT_STATIC_TYPES_KEY]
// once known, without hashing the name: tolua keeps one metatable per
// class name for the state's life.
void push_type_metatable(lua_State *L, const PushedType &p_type) {
	if (!p_type.is_static) {
		luaL_getmetatable(L, p_type.name);
		return;
	}
	push_kept_value(L, KEPT_STATIC_TYPES_KEY);
	int known = lua_gettop(L);
	lua_pushlightuserdata(L, const_cast<char *>(p_type.name));
	lua_rawget(L, known);
	if (top_type(L) == LUA_TNIL) {
		lua_pop(L, 1);
		luaL_getmetatable(L, p_type.name);
		if (top_type(L) == LUA_TTABLE) {
			lua_pushlightuserdata(L, const_cast<char *>(p_type.name));
			lua_pushvalue(L, -2);
			lua_rawset(L, known);
		}
	}
	lua_remove(L, known);
}

// Pushes the metatable of the class p_type and its userdata cache, and
// answers whether both are tables and the cache has no entry for p_object.
bool push_cache_lacking(lua_State *L, void *p_object, const PushedType &p_type) {
	push_type_metatable(L, p_type);
	if (top_type(L) != LUA_TTABLE)
		return false;
	lua_push_userdata_cache(L, -1);
	if (top_type(L) != LUA_TTABLE)
		return false;
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, -2);
	bool lacking = top_type(L) == LUA_TNIL;
	lua_pop(L, 1);
	return lacking;
}

// Pushes the class metatable of p_class, a static text, where that class
// is an engine object's (it shares the engine objects' userdata cache);
// else nil. Found by the text's address once known.
void push_object_class(lua_State *L, const char *p_class) {
	push_kept_value(L, KEPT_OBJECT_CLASSES_KEY);
	int known = lua_gettop(L);
	lua_pushlightuserdata(L, const_cast<char *>(p_class));
	lua_rawget(L, known);
	if (top_type(L) == LUA_TNIL) {
		lua_pop(L, 1);
		push_type_metatable(L, { p_class, true });
		if (top_type(L) == LUA_TTABLE && shares_object_cache(L, -1)) {
			lua_pushlightuserdata(L, const_cast<char *>(p_class));
			lua_pushvalue(L, -2);
			lua_rawset(L, known);
		} else {
			lua_pop(L, 1);
			lua_pushnil(L);
		}
	}
	lua_replace(L, known);
}

// push_cache_lacking for an engine object's class p_class, a static text.
bool push_object_class_lacking(lua_State *L, void *p_object, const char *p_class) {
	push_object_class(L, p_class);
	if (top_type(L) != LUA_TTABLE)
		return false;
	push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, -2);
	bool lacking = top_type(L) == LUA_TNIL;
	lua_pop(L, 1);
	return lacking;
}

// With the class metatable of a push at p_top + 1, its cache above it and
// the new userdata of p_object on top: enters the userdata in the cache and
// gives it the class and no peer, as tolua does, leaving it alone above
// p_top.
void finish_new_userdata(lua_State *L, int p_top, void *p_object) {
	lua_pushlightuserdata(L, p_object);
	lua_pushvalue(L, -2);
	lua_rawset(L, p_top + 2); // the cache
	lua_pushvalue(L, p_top + 1);
	lua_setmetatable(L, -2);
	lua_pushvalue(L, TOLUA_NOPEER);
	lua_setfenv(L, -2);
	lua_replace(L, p_top + 1);
	lua_settop(L, p_top + 1);
}

// tolua_pushusertype, answering whether it made a new userdata, which a lent
// argument would otherwise ask of the cache before the push. One the cache
// lacks is made here as tolua makes it: the class metatable, no peer, an
// entry in the cache. Anything else (an unknown class, an object the cache
// has, whose class tolua may specialise) is left to tolua's push.
// An engine object's new userdata has room for its reference (p_engine_object).
bool push_new_tolua_userdata(lua_State *L, void *p_object, const PushedType &p_type, bool p_engine_object = false) {
	int top = lua_gettop(L);
	if (!push_cache_lacking(L, p_object, p_type)) {
		lua_settop(L, top);
		tolua_pushusertype(L, p_object, p_type.name);
		return false;
	}
	if (p_engine_object)
		new (lua_newuserdata(L, sizeof(EngineObjectBlock))) EngineObjectBlock{ p_object, IRef<IObj>() };
	else
		*(void **)lua_newuserdata(L, sizeof(void *)) = p_object;
	finish_new_userdata(L, top, p_object);
	return true;
}

// lua_push_object; only p_may_be_fast lets the userdata have its class's
// fast metatable (lua/lua_fast_metatable.h). r_made tells whether the
// userdata is new.
bool push_object(lua_State *L, void *p_object, const PushedType &p_type, bool p_may_be_fast, bool &r_made) {
	lua_enter_value_boxes(L, p_object);
	r_made = p_object && push_new_tolua_userdata(L, p_object, p_type);
	if (!p_object) {
		lua_pushnil(L);
		return false;
	}
	restore_peer(L, p_object);
	if (p_may_be_fast)
		lua_give_fast_metatable(L, lua_gettop(L));
	track_userdata(L, p_object);
	return true;
}

// Pushes the userdata of p_object, not null, as lua_push_object does but
// for the fast metatable: engine objects keep their class metatable. Nor
// does any copy among the arguments share its address: an engine object
// lives in the engine's pool, never inside a value box, whose memory a
// counted reference would free. The new userdata of a brand-new object
// (p_fresh: one no push could have handed out, since it had no record) has
// no script fields to get back: engine code keeps them only for an object
// it holds.
void push_engine_object(lua_State *L, IObj *p_object, const PushedType &p_type, bool p_fresh) {
	bool made = push_new_tolua_userdata(L, p_object, p_type, true);
	if (!made || !p_fresh)
		restore_peer(L, p_object);
}

bool is_registered_type(lua_State *L, const char *p_name) {
	lua_getfield(L, LUA_REGISTRYINDEX, p_name);
	bool found = top_type(L) != LUA_TNIL;
	lua_pop(L, 1);
	return found;
}

// Whether scripts know p_derived as a class derived from p_base (tolua keeps
// every class's bases, direct or not, in its "tolua_super" table).
bool is_registered_subclass(lua_State *L, const char *p_derived, const char *p_base) {
	LuaManager::retop guard(L);
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");
	if (top_type(L) != LUA_TTABLE)
		return false;
	luaL_getmetatable(L, p_derived);
	lua_rawget(L, -2);
	if (top_type(L) != LUA_TTABLE)
		return false;
	lua_getfield(L, -1, p_base);
	return lua_toboolean(L, -1);
}

// p_class is a text of static storage (lua_push_iobj): the last one found
// to name a wrapper class answers again by its address alone, which spares
// the scan on every push of a script class's new object.
bool is_wrapper_class(const char *p_class) {
	static const char *last_wrapper = nullptr;
	if (p_class == last_wrapper)
		return true;
	const char *last_colon = strrchr(p_class, ':'); // a wrapper in a namespace: Zennavold::Lua__Map
	bool wrapper = strncmp(last_colon ? last_colon + 1 : p_class, "Lua__", 5) == 0;
	if (wrapper)
		last_wrapper = p_class;
	return wrapper;
}

// The reference held by the box at p_index; null for anything but a live box.
IRef<IObj> *box_reference(lua_State *L, int p_index) {
	if (lua_argument_type(L, p_index) != LUA_TUSERDATA)
		return nullptr;
	return *(IRef<IObj> **)lua_touserdata(L, p_index);
}

// Pushes the userdata that Lua already has for p_object, when it satisfies
// the declared class (checked as an argument is, so the metatable accepted
// last for the class text passes at once); tolua would hand out the same
// one, so the name choice (and the text it costs) is skipped.
bool push_existing_userdata(lua_State *L, IObj *p_object, const char *p_class) {
	if (is_wrapper_class(p_class))
		return false;
	int top = lua_gettop(L);
	push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		tolua_Error error;
		int found = lua_gettop(L);
		if (lua_argument_type(L, found) == LUA_TUSERDATA && (!*p_class || lua_is_usertype_argument(L, found, p_class, 0, &error))) {
			lua_replace(L, top + 1);
			lua_settop(L, top + 1);
			return true;
		}
	}
	lua_settop(L, top);
	return false;
}

// Pushes the object's userdata under the first registered of: a wrapper class
// as given, the object's own type, the declared class, its persisted type;
// else under "IObj". p_fresh as push_engine_object's.
void push_new_userdata(lua_State *L, IObj *p_object, const char *p_class, bool p_fresh) {
	if (is_wrapper_class(p_class)) {
		push_engine_object(L, p_object, { p_class, true }, p_fresh);
		return;
	}
	CharString own = p_object->get_type().ascii();
	if (is_registered_type(L, own.get_data())) {
		push_engine_object(L, p_object, { own.get_data(), false }, p_fresh);
		return;
	}
	// A driver's class scripts do not know (a loaded "Texture_GL") is pushed
	// as the type it is stored as when that names more than the declared
	// type, so a texture loaded as an IAPI still has its texture methods.
	CharString persisted = p_object->persist_as().ascii();
	bool persisted_known = is_registered_type(L, persisted.get_data());
	bool declared_known = *p_class && is_registered_type(L, p_class);
	if (persisted_known && declared_known && p_object->is_type(p_object->persist_as()) &&
			is_registered_subclass(L, persisted.get_data(), p_class))
		push_engine_object(L, p_object, { persisted.get_data(), false }, p_fresh);
	else if (declared_known)
		push_engine_object(L, p_object, { p_class, true }, p_fresh);
	else if (persisted_known)
		push_engine_object(L, p_object, { persisted.get_data(), false }, p_fresh);
	else
		push_engine_object(L, p_object, { IOBJ_TYPE, true }, p_fresh);
}

// Pushes a new box holding p_ref, a copy inside its own userdata
// (lua/lua_value_box.h). Only the reference table above ever holds it, and
// nothing pushes its address, so it skips all an object push does but the
// userdata and its class: no entry in tolua's cache of userdata by address,
// no script peer, no copy among the arguments, no detach by address, no
// borrowing. Its class's finalizer destroys the copy, which frees the
// reference, when Lua collects it.
bool push_reference_box(lua_State *L, const IRef<IObj> &p_ref) {
	lua_push_class_metatable(L, BOX_CLASS);
	if (top_type(L) != LUA_TTABLE) {
		lua_pop(L, 1);
		return false;
	}
	LuaBoxHeader *box = lua_push_unfinished_copy(L, p_ref);
	lua_insert(L, -2);
	lua_finish_value_box_below_metatable(L, box);
	return true;
}

// Releases the reference p_box holds, the box at p_index, now rather than
// at the box's collection: no table holds the box any more and nothing
// else ever had it, so that collection then finds a box already ended and
// has nothing to do.
void end_reference_box(lua_State *L, int p_index, IRef<IObj> *p_box) {
	*static_cast<void **>(lua_touserdata(L, p_index)) = nullptr;
	lua_destroy_value(p_box);
}

// Gives the userdata on top of the stack p_ref as Lua's reference, unless it
// holds one: in its own block where our push made it, else in a box. False
// when no box could be made; the stack is then the caller's to restore.
bool ensure_reference(lua_State *L, const IRef<IObj> &p_ref) {
	int object = lua_gettop(L);
	if (IRef<IObj> *slot = reference_slot(L, object)) {
		if (slot->is_null())
			*slot = p_ref;
		return true;
	}
	push_kept_value(L, KEPT_REFERENCE_BOXES_KEY);
	ERR_FAIL_COND_V(!lua_istable(L, -1), false);
	lua_pushvalue(L, object);
	lua_rawget(L, -2);
	bool has_box = box_reference(L, -1) != nullptr;
	lua_pop(L, 1);
	if (!has_box) {
		lua_pushvalue(L, object);
		if (!push_reference_box(L, p_ref))
			return false;
		lua_rawset(L, -3);
	}
	lua_settop(L, object);
	return true;
}

// A script object's fields outlive its userdata while engine code holds the
// object (lua/tolua_base.h keeps them in the registry table "tolua_peers",
// by the object's address): a new userdata of the object, on top of the
// stack, gets them back as its peer.
void restore_peer(lua_State *L, void *p_object) {
	int object = lua_gettop(L);
	lua_getfenv(L, object);
	bool has_peer = !lua_rawequal(L, -1, LUA_REGISTRYINDEX);
	if (!has_peer)
		push_kept_value(L, KEPT_PEERS_KEY);
	if (!has_peer && top_type(L) == LUA_TTABLE) {
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		if (top_type(L) == LUA_TTABLE) {
			lua_use_full_metatable(L, object);
			lua_setfenv(L, object);
		}
	}
	lua_settop(L, object);
}

void add_to_set(lua_State *L, int p_set, int p_userdata) {
	lua_pushlightuserdata(L, lua_touserdata(L, p_userdata));
	lua_rawget(L, p_set);
	bool member = lua_rawequal(L, -1, p_userdata);
	lua_pop(L, 1);
	if (member)
		return;
	lua_pushlightuserdata(L, lua_touserdata(L, p_userdata));
	lua_pushvalue(L, p_userdata);
	lua_rawset(L, p_set);
	push_kept_value(L, KEPT_SETS_KEY);
	lua_pushvalue(L, p_userdata);
	lua_pushvalue(L, p_set);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

// Pushes the table of held userdata and, above it, p_object's entry there
// (a userdata, a set of them, or nil); the table's index. 0 in a state that
// is not tracked, with only the table's nil pushed.
int push_held_entry(lua_State *L, void *p_object) {
	push_kept_value(L, KEPT_HELD_KEY);
	int held = lua_gettop(L);
	if (!lua_istable(L, held))
		return 0;
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, held);
	return held;
}

// Records the userdata on top of the stack as one of p_object's; nothing in
// a state that is not tracked.
void track_userdata(lua_State *L, void *p_object) {
	int userdata = lua_gettop(L);
	if (lua_type(L, userdata) != LUA_TUSERDATA)
		return;
	ERR_FAIL_COND(!lua_checkstack(L, 8));
	int held = push_held_entry(L, p_object);
	if (held) {
		int known = held + 1;
		if (lua_istable(L, known))
			add_to_set(L, known, userdata);
		else if (!lua_rawequal(L, known, userdata)) {
			// A live (not detached) other userdata: both go into a set.
			if (lua_type(L, known) == LUA_TUSERDATA && *(void **)lua_touserdata(L, known)) {
				lua_new_weak_table(L, "v");
				add_to_set(L, known + 1, known);
				add_to_set(L, known + 1, userdata);
			} else
				lua_pushvalue(L, userdata);
			lua_pushlightuserdata(L, p_object);
			lua_insert(L, -2);
			lua_rawset(L, held);
		}
	}
	lua_settop(L, userdata);
}

// Detaches every userdata of p_object in L and forgets them.
void detach_held(lua_State *L, void *p_object) {
	// lua_detach_usertype needs a few slots more than this.
	ERR_FAIL_COND(!lua_checkstack(L, 12));
	int top = lua_gettop(L);
	int held = push_held_entry(L, p_object);
	if (held) {
		int known = held + 1;
		if (lua_istable(L, known)) {
			lua_pushnil(L);
			while (lua_next(L, known)) {
				lua_detach_usertype(L, -1);
				lua_pop(L, 1);
			}
		} else if (lua_type(L, known) == LUA_TUSERDATA)
			lua_detach_usertype(L, known);
		lua_pushlightuserdata(L, p_object);
		lua_pushnil(L);
		lua_rawset(L, held);
	}
	lua_settop(L, top);
	lua_forget_handed_over(L, p_object);
}

// The hook of types/script_detach.h.
void detach_in_tracked_states(void *p_object) {
	for (TrackedState *entry = tracked_states; entry; entry = entry->next)
		detach_held(entry->state, p_object);
}

// The hook of script_return (types/script_detach.h).
void take_back_in_tracked_states(void *p_object) {
	for (TrackedState *entry = tracked_states; entry; entry = entry->next)
		lua_take_back(entry->state, p_object);
}

// Appends to the list at p_list, on top of the stack, the userdata of
// p_object that holds Lua's reference in its own block, which is not among
// the held ones: tolua's cache of engine objects has it.
void add_referencing_userdata(lua_State *L, int p_list, const void *p_object) {
	push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_pushlightuserdata(L, const_cast<void *>(p_object));
		lua_rawget(L, -2);
		IRef<IObj> *reference = reference_slot(L, -1);
		if (reference && !reference->is_null())
			lua_rawseti(L, p_list, int(lua_objlen(L, p_list)) + 1);
	}
	lua_settop(L, p_list);
}

void keep_held(lua_State *L, const void *p_object, bool p_keep) {
	ERR_FAIL_COND(!lua_checkstack(L, 8));
	int top = lua_gettop(L);
	push_kept_value(L, KEPT_BORROWED_KEY);
	int kept = lua_gettop(L);
	lua_pushlightuserdata(L, const_cast<void *>(p_object));
	lua_rawget(L, kept);
	if (top_type(L) == LUA_TNIL) {
		lua_pop(L, 1);
		lua_createtable(L, 1, 1);
		int held = push_held_entry(L, const_cast<void *>(p_object));
		if (held && lua_istable(L, held + 1)) {
			lua_pushnil(L);
			while (lua_next(L, held + 1))
				lua_rawseti(L, held - 1, int(lua_objlen(L, held - 1)) + 1);
		} else if (held && lua_type(L, held + 1) == LUA_TUSERDATA) {
			lua_pushvalue(L, held + 1);
			lua_rawseti(L, held - 1, 1);
		}
		lua_settop(L, kept + 1);
		add_referencing_userdata(L, kept + 1, p_object);
		lua_pushlightuserdata(L, const_cast<void *>(p_object));
		lua_pushvalue(L, -2);
		lua_rawset(L, kept);
	}
	lua_getfield(L, -1, "n");
	int count = int(lua_tointeger(L, -1)) + (p_keep ? 1 : -1);
	lua_pop(L, 1);
	lua_pushinteger(L, count);
	lua_setfield(L, -2, "n");
	if (count <= 0) {
		lua_pushlightuserdata(L, const_cast<void *>(p_object));
		lua_pushnil(L);
		lua_rawset(L, kept);
	}
	lua_settop(L, top);
}

// The userdata at p_userdata, just handed to Lua's collection, joins the
// kept userdata of its object when the engine borrowed the object before
// Lua owned it (a persistence object holds itself from its constructor on,
// while it is the singleton): collection never frees what the engine holds.
void keep_if_borrowed(lua_State *L, int p_userdata) {
	push_kept_value(L, KEPT_BORROWED_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_pushlightuserdata(L, *(void **)lua_touserdata(L, p_userdata));
		lua_rawget(L, -2);
		if (top_type(L) == LUA_TTABLE) {
			lua_pushvalue(L, p_userdata);
			lua_rawseti(L, -2, int(lua_objlen(L, -2)) + 1);
		}
	}
	lua_settop(L, p_userdata);
}

// The hook of types/script_borrowing.h.
void keep_in_tracked_states(const void *p_object, bool p_keep) {
	for (TrackedState *entry = tracked_states; entry; entry = entry->next)
		keep_held(entry->state, p_object, p_keep);
}

// The collector of a TrackedState.
int untrack_state(lua_State *L) {
	TrackedState *gone = (TrackedState *)lua_touserdata(L, 1);
	for (TrackedState **link = &tracked_states; *link; link = &(*link)->next) {
		if (*link == gone) {
			*link = gone->next;
			break;
		}
	}
	if (!tracked_states) {
		script_detach_hook = nullptr;
		script_keep_hook = nullptr;
		script_return_hook = nullptr;
	}
	return 0;
}

// Whether p_object's last reference went: its release is running (predelete,
// the owner taking its record back, destruction). A reference taken now
// would be a count on a record that is about to be emptied, so Lua gets no
// box for it.
bool is_releasing(const IObj *p_object) {
	IObjShared *shared = WeakRef<IObj>(const_cast<IObj *>(p_object)).get_shared();
	return shared && (shared->refcount == 0 || IRefBase::is_being_released(shared));
}

// Whether p_object's record was taken back while Lua still holds a live
// userdata of it: its destruction has begun. Only a releasing object's own
// wrapper hands it out without a record (to its finalizers, below); any
// other object Lua holds has a box and so a record, and one never pushed has
// no userdata. A record made for it now would let the engine destroy it a
// second time.
bool is_destroyed(lua_State *L, IObj *p_object) {
	if (!p_object || WeakRef<IObj>(p_object).get_shared())
		return false;
	LuaManager::retop guard(L);
	push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
	if (top_type(L) != LUA_TTABLE)
		return false;
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, -2);
	return top_type(L) == LUA_TUSERDATA && *(void **)lua_touserdata(L, -1);
}

// A releasing object is handed out only by its own wrapper, whose overrides
// still reach the script: as a userdata without a box, which the wrapper
// detaches as the object goes, so nothing Lua does can keep the object.
// Any other push of it gives nil.
void push_unboxed(lua_State *L, IObj *p_object, const char *p_class) {
	if (is_wrapper_class(p_class)) {
		push_engine_object(L, p_object, { p_class, true }, false);
		track_userdata(L, p_object);
	} else
		lua_pushnil(L);
}

// The push of a brand-new object (see push_engine_object), held by p_ref,
// under its wrapper class p_class, a static text, in one step: the userdata
// is made holding Lua's reference, with no peer to get back and none of the
// checks an object Lua may have seen needs. False, with nothing pushed,
// where the object has no live record, the class is unknown or its cache
// has the address: the whole push then sorts it out.
bool push_fresh_wrapper_userdata(lua_State *L, const IRef<IObj> &p_ref, const char *p_class) {
	IObjShared *shared = p_ref.get_shared();
	if (!shared || !shared->iobj || IRefBase::is_being_released(shared))
		return false;
	IObj *object = shared->iobj;
	int top = lua_gettop(L);
	if (!push_object_class_lacking(L, object, p_class)) {
		lua_settop(L, top);
		return false;
	}
	new (lua_newuserdata(L, sizeof(EngineObjectBlock))) EngineObjectBlock{ object, p_ref };
	finish_new_userdata(L, top, object);
	return true;
}

// lua_push_iref; p_fresh as push_engine_object's, where no userdata of the
// object can exist to be looked for.
void push_referenced(lua_State *L, const IRef<IObj> &p_ref, const char *p_class, bool p_fresh) {
	IObjShared *shared = p_ref.get_shared();
	// An object whose last reference went (its predelete, reached through
	// a wrapper, may ask its type or id) is not handed to Lua again: a new
	// reference would hold it past its destruction.
	if (!shared || !shared->iobj || IRefBase::is_being_released(shared)) {
		lua_pushnil(L);
		return;
	}
	bool found = !p_fresh && push_existing_userdata(L, shared->iobj, p_class);
	if (!found)
		push_new_userdata(L, shared->iobj, p_class, p_fresh);
	int object = lua_gettop(L);
	if (lua_argument_type(L, object) == LUA_TNIL)
		return;
	if (!ensure_reference(L, p_ref)) {
		// An object Lua cannot hold a reference to is not handed out.
		lua_settop(L, object - 1);
		lua_pushnil(L);
		return;
	}
	// A userdata holding the reference in its own block is not recorded
	// by address: its object lives as long as that reference, so no
	// destruction has it to detach, and borrowing finds it in tolua's cache
	// (keep_held).
	if (!found && !reference_slot(L, object))
		track_userdata(L, shared->iobj);
}

// Takes the userdata at p_index out of tolua's cache of its class, where
// that holds it for p_object. One that holds its object's reference in its
// own block (p_engine_object) was entered in the engine objects' cache,
// looked at first without reading the metatable.
void leave_userdata_cache(lua_State *L, int p_index, void *p_object, bool p_engine_object) {
	int top = lua_gettop(L);
	if (p_engine_object) {
		push_kept_value(L, KEPT_OBJECT_CACHE_KEY);
		bool dropped = lua_drop_cache_entry(L, top + 1, p_index, p_object);
		lua_settop(L, top);
		if (dropped)
			return;
	}
	if (lua_getmetatable(L, p_index)) {
		lua_push_userdata_cache(L, top + 1);
		lua_drop_cache_entry(L, top + 2, p_index, p_object);
	}
	lua_settop(L, top);
}

// Drops the collector entry of p_object, the object of the userdata at
// p_index, where it has one.
void leave_collection(lua_State *L, int p_index, void *p_object) {
	int top = lua_gettop(L);
	push_kept_value(L, KEPT_COLLECTOR_ENTRIES_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_pushlightuserdata(L, p_object);
		lua_rawget(L, -2);
		// Setting an absent key to nil would still insert it (and may grow
		// the table): most detached objects have no entry, and so need no
		// view test either. The entry is keyed by address, and a view of an
		// object's first field has its owner's address: a view never drops
		// its owner's.
		if (top_type(L) != LUA_TNIL && !lua_is_view(L, p_index)) {
			lua_pushlightuserdata(L, p_object);
			lua_pushnil(L);
			lua_rawset(L, -4);
		}
	}
	lua_settop(L, top);
}

// lua_detach_usertype of the userdata at p_index (absolute), whose first
// word p_slot names a live object; p_reference is the reference its own
// block holds, null for a userdata of another kind.
void detach_live_userdata(lua_State *L, int p_index, void **p_slot, IRef<IObj> *p_reference) {
	void *object = *p_slot;
	if (!p_reference || object_collector_entries) // none yet for an engine object's own userdata
		leave_collection(L, p_index, object);
	leave_userdata_cache(L, p_index, object, p_reference != nullptr);
	*p_slot = nullptr;
	lua_detach_views(L, p_index);
	// Last, as the release may destroy the object: its destruction
	// detaches what it reaches, which now finds this userdata detached.
	if (p_reference)
		p_reference->unref();
}

} // namespace

bool lua_drop_cache_entry(lua_State *L, int p_cache, int p_index, void *p_object) {
	if (lua_argument_type(L, p_cache) != LUA_TTABLE)
		return false;
	lua_pushlightuserdata(L, p_object);
	lua_rawget(L, p_cache);
	bool cached = lua_rawequal(L, -1, p_index);
	lua_pop(L, 1);
	if (cached) {
		lua_pushlightuserdata(L, p_object);
		lua_pushnil(L);
		lua_rawset(L, p_cache);
	}
	return cached;
}

void lua_push_userdata_cache(lua_State *L, int p_metatable) {
	p_metatable = lua_absolute_index(L, p_metatable);
	push_kept_value(L, KEPT_CACHE_NAME_KEY);
	lua_rawget(L, p_metatable);
	if (top_type(L) == LUA_TNIL) {
		lua_pop(L, 1);
		push_registry_field(L, USERDATA_CACHE);
	}
}

void lua_push_kept_peers(lua_State *L) {
	push_kept_value(L, KEPT_PEERS_KEY);
	if (top_type(L) == LUA_TTABLE)
		return;
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_REGISTRYINDEX, TOLUA_PEERS);
}

bool lua_push_object(lua_State *L, void *p_object, const char *p_type) {
	bool made;
	return push_object(L, p_object, { p_type, false }, true, made);
}

bool lua_push_object_made(lua_State *L, void *p_object, const char *p_type) {
	bool made;
	push_object(L, p_object, { p_type, true }, true, made);
	return made;
}

void lua_track_objects(lua_State *L) {
	lua_new_weak_table(L, "v");
	lua_rawseti(L, LUA_REGISTRYINDEX, KEPT_HELD_KEY);
	lua_new_weak_table(L, "k");
	lua_rawseti(L, LUA_REGISTRYINDEX, KEPT_SETS_KEY);
	lua_newtable(L);
	lua_rawseti(L, LUA_REGISTRYINDEX, KEPT_BORROWED_KEY);
	lua_open_ownership(L);
	lua_open_value_boxes(L);
	front_take_ownership(L);
	lua_pushlightuserdata(L, &sentinel_key);
	TrackedState *entry = (TrackedState *)lua_newuserdata(L, sizeof(TrackedState));
	entry->state = L;
	entry->next = tracked_states;
	tracked_states = entry;
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, untrack_state);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
	script_detach_hook = detach_in_tracked_states;
	script_keep_hook = keep_in_tracked_states;
	script_return_hook = take_back_in_tracked_states;
}

lua_State *lua_state_in_call() {
	lua_Debug frame;
	for (TrackedState *entry = tracked_states; entry; entry = entry->next)
		if (lua_getstack(entry->state, 0, &frame))
			return entry->state;
	return nullptr;
}

void lua_push_iobj(lua_State *L, IObj *p_iobj, const char *p_class) {
	if (is_releasing(p_iobj) || is_destroyed(L, p_iobj)) {
		push_unboxed(L, p_iobj, p_class);
		return;
	}
	lua_push_iref(L, IRef<IObj>(p_iobj), p_class);
}

void lua_push_iref(lua_State *L, const IRef<IObj> &p_ref, const char *p_class) {
	push_referenced(L, p_ref, p_class, false);
}

void lua_push_new_iobj(lua_State *L, IObj *p_iobj, const char *p_class) {
	// Without a record nothing ever held the object, and a push takes one:
	// no userdata of it can exist, nor anything a push would look for.
	// With one, its constructor handed it somewhere: the whole push.
	if (!p_iobj || WeakRef<IObj>(p_iobj).get_shared()) {
		lua_push_iobj(L, p_iobj, p_class);
		return;
	}
	IRef<IObj> reference(p_iobj);
	if (!is_wrapper_class(p_class) || !push_fresh_wrapper_userdata(L, reference, p_class))
		push_referenced(L, reference, p_class, true);
}

void lua_new_weak_table(lua_State *L, const char *p_mode) {
	lua_newtable(L);
	lua_createtable(L, 0, 1);
	lua_pushstring(L, p_mode);
	lua_setfield(L, -2, "__mode");
	lua_setmetatable(L, -2);
}

// With the registry's value for a key on top: leaves it where it is a
// table, else replaces it with a new table (weak as p_mode says, or strong
// for a null p_mode) and answers true, for the caller to store.
static bool replaced_by_new_table(lua_State *L, const char *p_mode) {
	if (top_type(L) == LUA_TTABLE)
		return false;
	lua_pop(L, 1);
	if (p_mode)
		lua_new_weak_table(L, p_mode);
	else
		lua_newtable(L);
	return true;
}

void lua_push_registry_table(lua_State *L, const void *p_key, const char *p_mode) {
	lua_pushlightuserdata(L, const_cast<void *>(p_key));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!replaced_by_new_table(L, p_mode))
		return;
	lua_pushlightuserdata(L, const_cast<void *>(p_key));
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

void lua_push_registry_table(lua_State *L, LuaRegistryKey p_key, const char *p_mode) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_key);
	if (!replaced_by_new_table(L, p_mode))
		return;
	lua_pushvalue(L, -1);
	lua_rawseti(L, LUA_REGISTRYINDEX, p_key);
}

int lua_is_iref(lua_State *L, int p_index, int p_def, tolua_Error *p_error) {
	p_index = lua_absolute_index(L, p_index);
	if (p_def && lua_gettop(L) < abs(p_index))
		return 1;
	if (lua_isnil(L, p_index))
		return 1;
	if (lua_is_usertype_argument(L, p_index, IOBJ_TYPE, 0, p_error))
		return 1;
	return lua_is_usertype_argument(L, p_index, BOX_TYPE, 0, p_error);
}

IRef<IObj> lua_to_iref(lua_State *L, int p_index, IObj *p_def) {
	p_index = lua_absolute_index(L, p_index);
	if (lua_gettop(L) < abs(p_index))
		return IRef<IObj>(p_def);
	tolua_Error error;
	if (lua_isnil(L, p_index))
		return IRef<IObj>();
	if (lua_is_usertype_argument(L, p_index, IOBJ_TYPE, 0, &error)) {
		IObj *object = (IObj *)lua_usertype_object(L, p_index);
		// A finalizer handing its own object to the engine: no reference can
		// keep what is being destroyed.
		bool destroyed = is_destroyed(L, object);
		ERR_FAIL_COND_V(destroyed, IRef<IObj>());
		return IRef<IObj>(object);
	}
	if (lua_is_usertype_argument(L, p_index, BOX_TYPE, 0, &error)) {
		IRef<IObj> *box = box_reference(L, p_index);
		return box ? *box : IRef<IObj>();
	}
	return IRef<IObj>();
}

void lua_release_iobj(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	if (IRef<IObj> *reference = reference_slot(L, p_index)) {
		void **slot = (void **)lua_touserdata(L, p_index);
		if (*slot) // detaching releases the reference the userdata holds
			detach_live_userdata(L, p_index, slot, reference);
		return;
	}
	int top = lua_gettop(L);
	IRef<IObj> *box = nullptr;
	push_kept_value(L, KEPT_REFERENCE_BOXES_KEY);
	if (top_type(L) == LUA_TTABLE) {
		lua_pushvalue(L, p_index);
		lua_rawget(L, -2); // the box stays on the stack until it is released
		box = box_reference(L, -1);
		lua_pushvalue(L, p_index);
		lua_pushnil(L);
		lua_rawset(L, -4);
	}
	lua_detach_usertype(L, p_index);
	if (box)
		end_reference_box(L, lua_gettop(L), box);
	lua_settop(L, top);
}

void lua_register_gc_top(lua_State *L) {
	int top = lua_gettop(L);
	if (lua_type(L, top) != LUA_TUSERDATA)
		return;
	bool has_collector = false;
	if (lua_getmetatable(L, top)) {
		lua_push_literal_string(L, COLLECTOR);
		lua_rawget(L, -2);
		has_collector = lua_isfunction(L, -1);
	}
	lua_settop(L, top);
	ERR_FAIL_COND(!has_collector);
	lua_note_collector_entry(L, top);
	if (may_hold_engine_object(L, top))
		object_collector_entries = true;
	tolua_register_gc(L, top);
	keep_if_borrowed(L, top);
}

void lua_detach_usertype(lua_State *L, int p_index) {
	p_index = lua_absolute_index(L, p_index);
	void **slot = (void **)lua_touserdata(L, p_index);
	if (slot && *slot)
		detach_live_userdata(L, p_index, slot, reference_slot(L, p_index));
}
