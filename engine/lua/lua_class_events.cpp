// The engine's __index and __newindex events of bound classes.
#include "lua/lua_class_events.h"

#include <tolua++.h>

#include <new>

#include "lua/lua_element_handles.h"
#include "lua/lua_fast_metatable.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_override_watch.h"
#include "lua/lua_userdata_header.h"

namespace {

enum EventUpvalue {
	EVENT_FALLBACK_FIRST = 1,
	EVENT_CLASS = LUA_CLASS_EVENT_FALLBACK_UPVALUES + 1,
	EVENT_ACCESSORS, // tolua's ".get" or ".set" key
	EVENT_FALLBACK, // the fronted C function, as a light userdata
	EVENT_ADDRESSES, // an EventAddresses
};

// Stack positions the events use, as tolua's events receive them.
enum Slot {
	SLOT_OBJECT = 1,
	SLOT_KEY = 2,
	SLOT_LEVEL = 3, // of __index: the metatable being searched
	SLOT_ENV = 4, // of __index: the object's peer, or tolua's no-peer mark
	SLOT_FOUND = 3, // of __index on an object without a peer: what its class table holds for the key
	SLOT_VALUE = 3, // of __newindex
	SLOT_SET_LEVEL = 4, // of __newindex: the metatable being searched, above the value
	SLOT_PEER = 4, // of __newindex storing in the object's peer: the peer, above the value
	SLOT_PEER_FOUND = 4, // of __index on an object with a peer, told from its header: what the peer holds for the key
};

// The levels of the class, its metatable and their bases down to the last,
// as __newindex walks them, and whether any holds an accessor table: where
// none does, a field a script stores on an object of the class goes to its
// peer without the setter walk. __newindex remembers them the first time;
// they hold while every level carries the write mark set then (no key
// written there since, such as a new accessor table) and still has the
// metatable it had (a metatable replaced writes no key). The event's
// environment keeps the levels, and so their marks.
struct SetterLevels {
	static const int MAX_LEVELS = 8; // deeper classes walk every time

	int level_count = 0; // 0: nothing remembered
	bool setterless = false;
	const void *metatables[MAX_LEVELS]; // each level's, null for the last level's none
	LuaMarkedTables<MAX_LEVELS> tables;
};

// The metatable of the peers __newindex last stored a new key in, known to
// report new keys to the watch itself (its own __newindex is the watched
// one), which a store then does without the metamethod's call. It holds
// while the table carries the write mark set when it was read (its
// __newindex not written since).
struct PeerClass {
	const void *table = nullptr; // null: nothing remembered
	LuaMarkedTables<1> tables;
};

// What the common case compares an object's header with, kept as the
// event's last upvalue: one read of it costs less than the two
// lua_topointer calls it saves on every lookup. The quiet metatable of the
// class's copies holds this same event and is served as the class. The
// __newindex event keeps its remembered levels and peer class here too,
// the tables they read in a table of the userdata's environment (made on
// first use): the levels from 1, the peer class after them.
struct EventAddresses {
	const void *class_table = nullptr; // lua_topointer of the class metatable
	const void *quiet_table = nullptr; // of its quiet metatable (lua/lua_quiet_metatable.h); null until made
	const void *no_peer = nullptr; // of tolua's no-peer mark, the registry
	SetterLevels setter_levels; // of __newindex only
	PeerClass peer_class; // of __newindex only
	bool kept_made = false; // whether the environment holds the kept table

	bool is_own(const void *p_metatable) const { return p_metatable == class_table || (p_metatable && p_metatable == quiet_table); }
};

EventAddresses *event_addresses(lua_State *L) {
	return static_cast<EventAddresses *>(lua_touserdata(L, lua_upvalueindex(EVENT_ADDRESSES)));
}

// The block of the object when it is a userdata carrying the class
// metatable or its quiet one, read from its header; null otherwise, and
// where headers are not read.
void *own_object_block(lua_State *L, const EventAddresses *p_addresses) {
	void *block = LuaUserdataHeader::block_with_metatable(L, SLOT_OBJECT, p_addresses->class_table);
	if (block || !p_addresses->quiet_table)
		return block;
	return LuaUserdataHeader::block_with_metatable(L, SLOT_OBJECT, p_addresses->quiet_table);
}

int call_fallback(lua_State *L, int p_arguments) {
	lua_settop(L, p_arguments);
	lua_CFunction fallback = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(EVENT_FALLBACK)));
	return fallback(L);
}

// Whether p_key starts with the three lower case letters p_word, in any
// case. Setting the case bit maps only the two cases of a letter to it.
bool starts_with_letters(const char *p_key, const char *p_word) {
	for (int i = 0; i < 3; i++)
		if ((p_key[i] | ('a' - 'A')) != p_word[i])
			return false;
	return true;
}

// Whether p_first, a key's first byte, starts a name: a letter or '_'.
bool is_name_start(char p_first) {
	char lower = p_first | ('a' - 'A');
	return p_first == '_' || (lower >= 'a' && lower <= 'z');
}

// Whether a key starting with p_first may read as a number: one not
// starting as a name, or starting with the first letter of one of strtod's
// words ("inf", "infinity", "nan", in any case).
bool may_start_number(char p_first) {
	char lower = p_first | ('a' - 'A');
	return !is_name_start(p_first) || lower == 'i' || lower == 'n';
}

// Whether Lua reads the string key p_key, at SLOT_KEY, as a number, which
// tolua's events treat as an element index. A key that starts as a name
// does only when it starts with one of strtod's words, so only those and
// keys starting otherwise pay for the full test: names such as "is_active"
// or "new" would cost a strtod on every call, and a library compare of the
// words costs more than the rest of a method lookup.
bool reads_as_number(lua_State *L, const char *p_key) {
	bool starts_as_word = starts_with_letters(p_key, "inf") || starts_with_letters(p_key, "nan");
	return (!is_name_start(p_key[0]) || starts_as_word) && lua_isnumber(L, SLOT_KEY);
}

// Whether the key is a string that does not read as a number: told from
// its first byte for nearly every name, inline in the lookup of each call.
inline bool is_name_key(lua_State *L) {
	if (lua_type(L, SLOT_KEY) != LUA_TSTRING)
		return false;
	const char *key = lua_tostring(L, SLOT_KEY);
	return !may_start_number(key[0]) || !reads_as_number(L, key);
}

// Whether the event serves the call itself: p_arguments arguments (the
// stack holds p_top), a string key that is no number, and a value whose
// metatable is the event's class or its quiet one. When it does, the
// object's metatable is left on top; whether the value is a userdata is for
// the caller to tell (a derived class table has this metatable too).
bool serves(lua_State *L, int p_top, int p_arguments) {
	if (p_top != p_arguments || !lua_getmetatable(L, SLOT_OBJECT))
		return false;
	return event_addresses(L)->is_own(lua_topointer(L, -1)) && is_name_key(L);
}

// With the environment of an object with a peer at SLOT_ENV: when the peer
// has a value for the key, leaves it on top and answers true.
bool get_from_peer(lua_State *L) {
	lua_pushvalue(L, SLOT_KEY);
	lua_gettable(L, SLOT_ENV);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		return false;
	}
	return true;
}

// Pushes what the accessor table of the metatable at p_level holds for the
// key (nil for none).
void push_accessor(lua_State *L, int p_level) {
	lua_pushvalue(L, lua_upvalueindex(EVENT_ACCESSORS));
	lua_rawget(L, p_level);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_pushnil(L);
		return;
	}
	lua_pushvalue(L, SLOT_KEY);
	lua_rawget(L, -2);
	lua_remove(L, -2);
}

// Replaces the metatable at p_level by its base; false at the root.
bool next_level(lua_State *L, int p_level) {
	if (!lua_getmetatable(L, p_level))
		return false;
	lua_replace(L, p_level);
	return true;
}

// With a bound variable's getter p_getter on top: its value. A getter
// raises only for a deleted object, an error that names no script line
// because tolua calls the getter in a frame of its own, and so does this for
// such an object (or a getter with upvalues of its own). Otherwise the
// getter runs in this event's frame on the object and key alone, a call
// saved on every field read.
int call_getter(lua_State *L, lua_CFunction p_getter) {
	void *userdata = lua_touserdata(L, SLOT_OBJECT); // null for a function or thread given this metatable by debug
	bool is_live = userdata && *static_cast<void **>(userdata);
	if (is_live && !lua_getupvalue(L, -1, 1)) {
		lua_settop(L, SLOT_KEY);
		return p_getter(L);
	}
	lua_settop(L, SLOT_ENV + 1); // a pushed upvalue goes
	lua_pushvalue(L, SLOT_OBJECT);
	lua_pushvalue(L, SLOT_KEY);
	lua_call(L, 2, 1);
	return 1;
}

int index_levels(lua_State *L);

// The bound variable of the level at SLOT_LEVEL, whose own table lacks the
// key, then the levels below it.
int index_accessor_then_levels(lua_State *L) {
	push_accessor(L, SLOT_LEVEL);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1);
		if (next_level(L, SLOT_LEVEL))
			return index_levels(L);
		lua_pushnil(L);
		return 1;
	}
	lua_CFunction getter = lua_tocfunction(L, -1);
	if (!getter)
		return call_fallback(L, 2); // an array
	return call_getter(L, getter);
}

// Stack: object, key, the object's metatable, its environment. Walks the
// metatables as tolua's event does.
int index_levels(lua_State *L) {
	lua_pushvalue(L, SLOT_KEY);
	lua_rawget(L, SLOT_LEVEL);
	if (!lua_isnil(L, -1))
		return 1;
	lua_pop(L, 1);
	return index_accessor_then_levels(L);
}

// Whether the object is the table of a derived class with a fast
// metatable: a fast lookup that missed in it comes here with the class
// table as the object, and goes on down its bases as tolua's walk would for
// the object itself (none of them has accessors).
bool is_fast_class_table(lua_State *L) {
	return lua_istable(L, SLOT_OBJECT) && lua_has_fast_metatable(L, SLOT_OBJECT);
}

// The lookup on any value the event may be given, through the API: the
// environment is tolua's no-peer mark only for a full userdata without a
// peer, and nil for a class table or any other value but a userdata.
int index_any(lua_State *L) {
	int arguments = lua_gettop(L);
	if (!serves(L, arguments, 2))
		return call_fallback(L, arguments);
	lua_getfenv(L, SLOT_OBJECT);
	if (lua_rawequal(L, SLOT_ENV, TOLUA_NOPEER) || is_fast_class_table(L))
		return index_levels(L);
	if (lua_type(L, SLOT_OBJECT) != LUA_TUSERDATA)
		return call_fallback(L, arguments);
	if (get_from_peer(L))
		return 1;
	return index_levels(L);
}

// The object's own class table first, for an object without a peer: where
// nearly every method call finds its method. What it misses, the walk
// goes on with from that table's bound variables.
int index_without_peer(lua_State *L) {
	lua_pushvalue(L, SLOT_KEY);
	lua_rawget(L, lua_upvalueindex(EVENT_CLASS));
	if (lua_argument_type(L, SLOT_FOUND) != LUA_TNIL)
		return 1;
	lua_pop(L, 1);
	lua_pushvalue(L, lua_upvalueindex(EVENT_CLASS));
	lua_pushvalue(L, TOLUA_NOPEER);
	return index_accessor_then_levels(L);
}

// The lookup on a userdata of this very class, whether it has a peer read
// from its header: no push of its metatable or environment only to compare
// them.
int index_own_object(lua_State *L, bool p_has_peer) {
	if (!p_has_peer)
		return index_without_peer(L);
	lua_pushvalue(L, lua_upvalueindex(EVENT_CLASS));
	lua_getfenv(L, SLOT_OBJECT);
	if (get_from_peer(L))
		return 1;
	return index_levels(L);
}

// Whether the object, a userdata of this class whose block is p_block, has
// a peer a lookup must search: tolua's no-peer mark is none, and neither is
// the box table of an element handle while it holds no script field (a
// walk's handles all have one, for their container's sake).
bool has_peer(lua_State *L, const void *p_block, const EventAddresses *p_addresses) {
	const void *environment = LuaUserdataHeader::environment(p_block);
	if (environment == p_addresses->no_peer)
		return false;
	return LuaUserdataHeader::length(p_block) != LUA_ELEMENT_HANDLE_LENGTH || !lua_is_peerless_element_handle(L, SLOT_OBJECT, p_block, environment);
}

// Whether the key is a string that does not read as a number, told from
// the call's frame: only where headers are read, in a call with the key.
LUA_FRAME_READ bool frame_key_is_name(lua_State *L) {
	if (LuaUserdataHeader::counted_argument_type(L, SLOT_KEY) != LUA_TSTRING)
		return false;
	const char *key = LuaUserdataHeader::argument_text(L, SLOT_KEY);
	return !may_start_number(key[0]) || !reads_as_number(L, key);
}

// The lookups told apart from the call's frame, where headers are read,
// without an API call.
enum FrameLookup {
	FRAME_OTHER, // anything else, or headers not read: the API's way
	FRAME_PEERLESS_NAME, // a userdata of this class (or a copy carrying its quiet metatable) without a peer, asked for a name
	FRAME_PEER, // a userdata of this class with a peer, asked for anything
};

// The event's addresses read from its own closure's frame, where headers
// are read: the closure install_front made, whose upvalue count no script
// can change.
LUA_FRAME_READ EventAddresses *frame_addresses(lua_State *L) {
	return static_cast<EventAddresses *>(LuaUserdataHeader::own_upvalue_block(L, EVENT_ADDRESSES));
}

LUA_FRAME_READ FrameLookup frame_lookup(lua_State *L) {
	if (!LuaUserdataHeader::in_use() || LuaUserdataHeader::argument_count(L) != SLOT_KEY)
		return FRAME_OTHER;
	const void *block = LuaUserdataHeader::counted_argument_block(L, SLOT_OBJECT);
	const EventAddresses *addresses = block ? frame_addresses(L) : nullptr;
	if (!addresses || !addresses->is_own(LuaUserdataHeader::metatable(block)))
		return FRAME_OTHER;
	if (LuaUserdataHeader::environment(block) != addresses->no_peer)
		return has_peer(L, block, addresses) ? FRAME_PEER : FRAME_OTHER;
	return frame_key_is_name(L) ? FRAME_PEERLESS_NAME : FRAME_OTHER;
}

// The lookup on a userdata of this class with a peer, told from its
// header: the peer answers first, whatever the key, as tolua's event reads
// it; a name it lacks goes on down the class tables, any other key the
// API's way. Nearly every such lookup ends in the peer (a script's field,
// or a method of its class through the peer's own metatable), and the
// next most a method of the class's own table (delete), so that table is
// read before the class joins the stack for the rest of the walk. What
// each read found is told from the frame.
int index_object_with_peer(lua_State *L) {
	lua_getfenv(L, SLOT_OBJECT);
	lua_pushvalue(L, SLOT_KEY);
	lua_gettable(L, -2);
	if (LuaUserdataHeader::top_type(L) != LUA_TNIL)
		return 1;
	if (!frame_key_is_name(L)) {
		lua_settop(L, SLOT_KEY);
		return index_any(L);
	}
	lua_pushvalue(L, SLOT_KEY);
	lua_rawget(L, lua_upvalueindex(EVENT_CLASS));
	if (LuaUserdataHeader::top_type(L) != LUA_TNIL)
		return 1;
	lua_settop(L, SLOT_LEVEL);
	lua_pushvalue(L, lua_upvalueindex(EVENT_CLASS));
	lua_insert(L, SLOT_LEVEL); // the peer moves up to SLOT_ENV
	return index_accessor_then_levels(L);
}

// Every method call passes here, so the common cases (a userdata of this
// class, with a peer or asked for a name) are decided first, from the
// userdata's header where the linked Lua lets it be read; anything else
// goes the API's way.
int class_index(lua_State *L) {
	FrameLookup lookup = frame_lookup(L);
	if (lookup == FRAME_PEERLESS_NAME)
		return index_without_peer(L);
	if (lookup == FRAME_PEER)
		return index_object_with_peer(L);
	if (lua_gettop(L) != 2)
		return index_any(L);
	const EventAddresses *addresses = event_addresses(L);
	const void *block = own_object_block(L, addresses);
	if (!block || !is_name_key(L))
		return index_any(L);
	return index_own_object(L, has_peer(L, block, addresses));
}

// Where the kept table holds the peer class's metatable: past the levels.
const int KEPT_PEER_CLASS = SetterLevels::MAX_LEVELS + 1;

// Pushes the table the event's memos keep what they read in.
void push_kept(lua_State *L, EventAddresses *p_addresses) {
	int addresses = lua_upvalueindex(EVENT_ADDRESSES);
	if (p_addresses->kept_made) {
		lua_getfenv(L, addresses);
		return;
	}
	lua_createtable(L, KEPT_PEER_CLASS, 0);
	lua_pushvalue(L, -1);
	lua_setfenv(L, addresses);
	p_addresses->kept_made = true;
}

// Whether the metatable of the peer at SLOT_PEER, at address p_peer,
// reports the new keys stored raw in it (its own __newindex is the watched
// one, which does just that): then a store in the peer needs no metamethod
// call.
bool peer_reports_new_keys(lua_State *L, EventAddresses *p_addresses, const void *p_peer) {
	if (!LuaOverrideWatch::marks_in_use())
		return false;
	PeerClass &known = p_addresses->peer_class;
	const void *metatable = LuaOverrideWatch::metatable_of(p_peer);
	if (metatable && metatable == known.table && known.tables.hold())
		return true;
	if (!metatable || !LuaOverrideWatch::is_watched(L, SLOT_PEER))
		return false;
	known = PeerClass();
	push_kept(L, p_addresses);
	lua_getmetatable(L, SLOT_PEER);
	bool kept = known.tables.keep(L, SLOT_PEER + 1, KEPT_PEER_CLASS, SLOT_PEER + 2);
	lua_settop(L, SLOT_PEER);
	if (!kept)
		return false;
	known.tables.set_marks(); // no script ran since is_watched read it
	known.table = metatable;
	return true;
}

// Stack: object, key, value. Stores the value in the object's peer, made
// now when it has none, as tolua's event does once no level has a setter:
// the fallback would only walk the levels again to get here. A peer of a
// script class takes a new key raw and tells the watch, as the class's
// watched __newindex would. p_peer is the peer's address where the
// object's header told it (an environment other than the no-peer mark is
// the peer), null where the peer is to be found or made.
int store_in_peer(lua_State *L, EventAddresses *p_addresses, const void *p_peer) {
	if (p_peer)
		lua_getfenv(L, SLOT_OBJECT);
	else {
		lua_push_peer_made(L, SLOT_OBJECT);
		p_peer = lua_topointer(L, SLOT_PEER);
	}
	if (!peer_reports_new_keys(L, p_addresses, p_peer)) {
		lua_insert(L, SLOT_KEY);
		lua_settable(L, SLOT_KEY); // through the peer's metatable, as tolua stores it
		return 0;
	}
	lua_pushvalue(L, SLOT_KEY);
	lua_rawget(L, SLOT_PEER);
	bool new_key = lua_argument_type(L, SLOT_PEER + 1) == LUA_TNIL;
	lua_settop(L, SLOT_PEER);
	lua_replace(L, SLOT_OBJECT); // peer, key, value
	if (new_key)
		LuaOverrideWatch::key_added(L, SLOT_KEY);
	lua_rawset(L, SLOT_OBJECT);
	return 0;
}

// Stack: object, key, value, the object's metatable. Looks for a setter
// down the metatables, as tolua's event does; without one, the value goes
// to the peer.
int newindex_levels(lua_State *L) {
	do {
		push_accessor(L, SLOT_SET_LEVEL);
		if (lua_iscfunction(L, -1)) {
			lua_pushvalue(L, SLOT_OBJECT);
			lua_pushvalue(L, SLOT_VALUE);
			lua_call(L, 2, 0);
			return 0;
		}
		lua_pop(L, 1);
	} while (next_level(L, SLOT_SET_LEVEL));
	lua_settop(L, SLOT_VALUE);
	return store_in_peer(L, event_addresses(L), nullptr);
}

// Whether the remembered levels still are the class's, each with the
// metatable it had and unwritten since. The metatables are read in place:
// class_is_setterless asks only where marks, and so those reads, work.
bool setter_levels_hold(const EventAddresses &p_addresses) {
	const SetterLevels &levels = p_addresses.setter_levels;
	if (!levels.level_count || !levels.tables.hold())
		return false;
	const void *level = p_addresses.class_table;
	for (int i = 0; i < levels.level_count; i++) {
		level = LuaOverrideWatch::metatable_of(level);
		if (level != levels.metatables[i])
			return false;
	}
	return true;
}

// Walks the class's levels as __newindex does, remembering them and whether
// any holds an accessor table. Nothing is remembered where marks do not
// work or the class is deeper than a memo keeps.
void remember_setter_levels(lua_State *L, SetterLevels &r_levels) {
	r_levels = SetterLevels();
	int top = lua_gettop(L);
	push_kept(L, event_addresses(L));
	int kept = top + 1;
	lua_pushvalue(L, lua_upvalueindex(EVENT_CLASS));
	int walk = top + 2;
	bool setterless = true;
	int count = 0;
	for (bool more = true; more; count++) {
		if (count == SetterLevels::MAX_LEVELS || !r_levels.tables.keep(L, kept, 1, walk)) {
			lua_settop(L, top);
			return;
		}
		lua_pushvalue(L, lua_upvalueindex(EVENT_ACCESSORS));
		lua_rawget(L, walk);
		setterless = setterless && !lua_istable(L, -1);
		lua_pop(L, 1);
		more = lua_getmetatable(L, walk);
		r_levels.metatables[count] = more ? lua_topointer(L, -1) : nullptr;
		if (more)
			lua_replace(L, walk);
	}
	r_levels.tables.set_marks(); // no script ran since the reads
	r_levels.setterless = setterless;
	r_levels.level_count = count;
	for (int place = count + 1; place <= SetterLevels::MAX_LEVELS; place++) { // a shorter walk keeps no old level alive
		lua_pushnil(L);
		lua_rawseti(L, kept, place);
	}
	lua_settop(L, top);
}

// Whether no level of the class of p_addresses holds an accessor table.
bool class_is_setterless(lua_State *L, EventAddresses *p_addresses) {
	if (!LuaOverrideWatch::marks_in_use())
		return false;
	SetterLevels &levels = p_addresses->setter_levels;
	if (!setter_levels_hold(*p_addresses))
		remember_setter_levels(L, levels);
	return levels.level_count && levels.setterless;
}

// The event's addresses when the call stores a value under a name on a
// userdata carrying the class metatable itself (no quiet one to replace
// first), told from the call's frame where headers are read: the store
// every script field of an engine object makes, with the object's block in
// r_block. Null otherwise.
LUA_FRAME_READ EventAddresses *frame_name_store(lua_State *L, const void *&r_block) {
	if (!LuaUserdataHeader::in_use() || LuaUserdataHeader::argument_count(L) != SLOT_VALUE)
		return nullptr;
	r_block = LuaUserdataHeader::counted_argument_block(L, SLOT_OBJECT);
	EventAddresses *addresses = r_block ? frame_addresses(L) : nullptr;
	if (!addresses || LuaUserdataHeader::metatable(r_block) != addresses->class_table || !frame_key_is_name(L))
		return nullptr;
	return addresses;
}

// The peer of the object whose block is p_block as its header tells it:
// its environment, unless that is the no-peer mark (null then).
const void *peer_of_block(const void *p_block, const EventAddresses &p_addresses) {
	const void *environment = LuaUserdataHeader::environment(p_block);
	return environment == p_addresses.no_peer ? nullptr : environment;
}

// A field a script stores in an object without a setter goes to a new
// peer, which only the class metatable's lookup searches. Where no level
// of the class has an accessor table, a name stored on an object of the
// class goes there without the walk.
int class_newindex(lua_State *L) {
	const void *block = nullptr;
	EventAddresses *addresses = frame_name_store(L, block);
	if (addresses && class_is_setterless(L, addresses))
		return store_in_peer(L, addresses, peer_of_block(block, *addresses));
	if (!own_object_block(L, event_addresses(L)))
		lua_use_full_metatable(L, SLOT_OBJECT);
	int arguments = lua_gettop(L);
	if (!serves(L, arguments, 3) || lua_type(L, SLOT_OBJECT) != LUA_TUSERDATA)
		return call_fallback(L, arguments);
	return newindex_levels(L);
}

// Sets p_event of the class metatable on top to p_front, a closure over the
// upvalues of the event it replaces and p_fallback.
void install_front(lua_State *L, const char *p_event, lua_CFunction p_front, const char *p_accessors, lua_CFunction p_fallback) {
	const void *class_table = lua_topointer(L, -1);
	lua_getfield(L, -1, p_event);
	for (int i = 1; i <= LUA_CLASS_EVENT_FALLBACK_UPVALUES; i++)
		if (!lua_getupvalue(L, -i, i))
			lua_pushnil(L);
	lua_remove(L, -LUA_CLASS_EVENT_FALLBACK_UPVALUES - 1);
	lua_pushvalue(L, -LUA_CLASS_EVENT_FALLBACK_UPVALUES - 1);
	lua_pushstring(L, p_accessors);
	lua_pushlightuserdata(L, reinterpret_cast<void *>(p_fallback));
	EventAddresses *addresses = new (lua_newuserdata(L, sizeof(EventAddresses))) EventAddresses(); // trivially destructible: no __gc
	addresses->class_table = class_table;
	addresses->quiet_table = nullptr;
	addresses->no_peer = lua_topointer(L, TOLUA_NOPEER);
	lua_pushcclosure(L, p_front, EVENT_ADDRESSES);
	lua_setfield(L, -2, p_event);
}

} // namespace

void lua_install_class_index(lua_State *L, lua_CFunction p_fallback) {
	install_front(L, "__index", class_index, ".get", p_fallback);
}

void lua_install_class_newindex(lua_State *L, lua_CFunction p_fallback) {
	install_front(L, "__newindex", class_newindex, ".set", p_fallback);
}

namespace {

// With the class metatable on top: its own event p_event when it is one of
// these closures of p_front (a base's is not touched).
EventAddresses *own_event_addresses(lua_State *L, const char *p_event, lua_CFunction p_front) {
	lua_getfield(L, -1, p_event);
	EventAddresses *addresses = nullptr;
	if (lua_tocfunction(L, -1) == p_front && lua_getupvalue(L, -1, EVENT_ADDRESSES)) {
		addresses = static_cast<EventAddresses *>(lua_touserdata(L, -1));
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return addresses && addresses->class_table == lua_topointer(L, -1) ? addresses : nullptr;
}

} // namespace

void lua_accept_quiet_class_events(lua_State *L, const void *p_quiet) {
	for (EventAddresses *addresses : { own_event_addresses(L, "__index", class_index), own_event_addresses(L, "__newindex", class_newindex) })
		if (addresses)
			addresses->quiet_table = p_quiet;
}

bool lua_has_own_class_index(lua_State *L) {
	return own_event_addresses(L, "__index", class_index) != nullptr;
}

bool lua_has_class_index(lua_State *L) {
	lua_pushliteral(L, "__index");
	lua_rawget(L, -2); // a base's event is not asked: it may be asking this
	bool installed = lua_tocfunction(L, -1) == class_index;
	lua_pop(L, 1);
	return installed;
}
