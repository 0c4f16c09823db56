// The class library's `new` done in one C call.

#include "lua/lua_class_construction.h"

#include <lua.hpp>

#include <cstring>
#include <new>

#include "lua/lua_class_events.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_override_watch.h"
#include "lua/tolua_base.h"

namespace {

// The upvalues of the native `new`: what class.lua hands to
// class.make_native_new, in its order, then the names the steps read.
enum Upvalue {
	LUA_NEW = 1, // the library's own `new`, which takes every other case
	HANDLER_ON_CONNECT, // the library's table of instances waiting for a handler
	BASE_CLASS,
	LIBRARY, // the class table
	STOCK_NEW_INSTANCE,
	STOCK_ALLOC_INSTANCE,
	STOCK_CONSTRUCT_INSTANCE,
	STOCK_INIT_OBJECT,
	STOCK_INIT_PARENT,
	STOCK_ALLOC_TOLUA_BASE,
	STOCK_SETMETATABLE,
	STOCK_SETPEER,
	RUN_INIT, // the library's call of an __init__, whose line its errors name
	GIVEN_COUNT = RUN_INIT,
	// Names, made Lua strings once: every construction reads a score of keys.
	NAME_NEW_INSTANCE,
	NAME_ALLOC_INSTANCE,
	NAME_CONSTRUCT_INSTANCE,
	NAME_INIT_OBJECT,
	NAME_INIT_PARENT,
	NAME_PARENT_ARGS,
	NAME_INDEX,
	NAME_METATABLE,
	NAME_ALLOC,
	NAME_TOLUA_BASE,
	NAME_GETTERS,
	NAME_SIGNAL_HANDLER,
	NAME_ALLOC_TOLUA_BASE,
	NAME_SETMETATABLE,
	NAME_TOLUA,
	NAME_SETPEER,
	NAME_SET_INSTANCE,
	NAME_INIT,
	NAME_HANDLER_CLASS,
	NAME_CREATE,
	NAME_NEW,
	// The memos of the classes constructed (class -> ConstructionMemo), weak
	// both ways: a memo lost to a collection is made again.
	MEMOS,
	// The generated tolua__set_instance of every wrapper class of engine
	// objects, each keyed to the class table it was registered in, as
	// class.lua found them before any script ran.
	GENERATED_SET_INSTANCES,
	UPVALUE_COUNT = GENERATED_SET_INSTANCES,
};

// In the order of the Upvalue names above.
const char *const NAMES[] = { "new_instance", "__alloc_instance", "__construct_instance", "init_object", "__init_parent__",
	"__parent_args__", "__index", "__metatable", "__alloc__", ".tolua_base", ".get", "_signal_handler", "alloc_tolua_base", "setmetatable", "tolua", "setpeer", "tolua__set_instance", "__init__", "LuaSignalHandler",
	"create", "new" };
static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == MEMOS - 1 - GIVEN_COUNT, "one name per name upvalue");

// Longer class chains are constructed by the library.
const int MAX_LEVELS = 32;
// Values the construction keeps on the stack besides its levels and arguments.
const int WORKING_SLOTS = 24;

struct ConstructionMemo;

// The stack of one construction: the class at 1, its arguments above it,
// then what the checks read, all by absolute index.
struct Construction {
	int argument_count = 0;
	// The classes from the instance's own to the root's: on the stack from
	// first_level, or, from a memo, in its environment at kept.
	int first_level = 0;
	int kept = 0;
	ConstructionMemo *memo = nullptr; // the memo whose environment is at kept
	int level_count = 0;
	bool any_init = false; // whether a level has an __init__ of its own
	int alloc = 0; // the class's __alloc__
	int engine_class = 0; // its .tolua_base
	bool waits_for_handler = false; // a wrapper instance: its handler comes at its first connection
	int handler_class = 0; // else LuaSignalHandler and its create
	int handler_create = 0;
	// The engine class answers tolua__set_instance with its own generated
	// one, read raw (see push_set_instance).
	bool generated_set_instance = false;
};

void push_upvalue(lua_State *L, int p_upvalue) {
	lua_pushvalue(L, lua_upvalueindex(p_upvalue));
}

// Pushes p_table[name], raw.
void rawget_name(lua_State *L, int p_table, int p_name) {
	p_table = lua_absolute_index(L, p_table);
	push_upvalue(L, p_name);
	lua_rawget(L, p_table);
}

// Pushes p_table[name] as Lua reads it.
void get_name(lua_State *L, int p_table, int p_name) {
	p_table = lua_absolute_index(L, p_table);
	push_upvalue(L, p_name);
	lua_gettable(L, p_table);
}

// Whether the value on top is the one at p_index; pops it.
bool pop_is_value(lua_State *L, int p_index) {
	bool same = lua_rawequal(L, -1, p_index);
	lua_pop(L, 1);
	return same;
}

// Whether the value on top is the upvalue p_stock; pops it.
bool pop_is(lua_State *L, int p_stock) {
	return pop_is_value(L, lua_upvalueindex(p_stock));
}

bool raw_field_is(lua_State *L, int p_table, int p_name, int p_stock) {
	rawget_name(L, p_table, p_name);
	return pop_is(L, p_stock);
}

bool raw_field_is_nil(lua_State *L, int p_table, int p_name) {
	rawget_name(L, p_table, p_name);
	bool nil = lua_isnil(L, -1);
	lua_pop(L, 1);
	return nil;
}

// A level's own __init__ is called when it is true: anything else true
// would raise a message naming class.lua's variable.
bool callable_or_false(lua_State *L, int p_index) {
	return !lua_toboolean(L, p_index) || lua_isfunction(L, p_index);
}

// Whether the class at p_level indexes itself and holds no member that
// the engine object's own would otherwise answer.
bool indexes_only_itself(lua_State *L, int p_level) {
	rawget_name(L, p_level, NAME_INDEX);
	bool itself = lua_rawequal(L, -1, p_level);
	lua_pop(L, 1);
	return itself && raw_field_is_nil(L, p_level, NAME_SET_INSTANCE);
}

// The library's lookups through a class read each level raw, from the class
// to BaseClass, as long as every level indexes itself: then nothing a
// script wrote runs while they are read here, ahead of their time. Pushes
// the levels below BaseClass, the instance's class first. A level with a
// hook of its own, or one the engine's steps would not look at as the
// library does, sends the construction to the library.
bool walk_levels(lua_State *L, Construction &r_construction) {
	int base = lua_upvalueindex(BASE_CLASS);
	r_construction.first_level = lua_gettop(L) + 1;
	lua_pushvalue(L, 1);
	for (int depth = 0;; depth++) {
		int level = lua_gettop(L);
		if (depth == MAX_LEVELS || !lua_istable(L, level) || !indexes_only_itself(L, level))
			return false;
		rawget_name(L, level, NAME_INIT);
		bool plain_init = callable_or_false(L, -1);
		r_construction.any_init = r_construction.any_init || lua_toboolean(L, -1);
		lua_pop(L, 1);
		if (!plain_init || !raw_field_is_nil(L, level, NAME_PARENT_ARGS) || !raw_field_is_nil(L, level, NAME_INIT_PARENT))
			return false;
		r_construction.level_count++;
		if (!lua_getmetatable(L, level))
			return false; // a class of no class: its instance is its table
		if (!raw_field_is_nil(L, -1, NAME_METATABLE)) // getmetatable would answer that
			return false;
		if (lua_rawequal(L, -1, base))
			break;
	}
	lua_pop(L, 1);
	if (!indexes_only_itself(L, base))
		return false;
	// Past BaseClass a read stops: its metatable only watches new keys.
	if (!lua_getmetatable(L, base))
		return true;
	bool ends = raw_field_is_nil(L, -1, NAME_INDEX);
	lua_pop(L, 1);
	return ends;
}

// Whether a lookup of tolua__set_instance on an object of the engine class
// at p_engine_class finds the class's own generated one: the class's own
// lookup event reads the peer and then the class's own fields, and the
// construction's checks found no level holding that key.
bool has_generated_set_instance(lua_State *L, int p_engine_class) {
	if (!lua_istable(L, p_engine_class))
		return false;
	lua_pushvalue(L, p_engine_class);
	bool own_index = lua_has_own_class_index(L);
	lua_pop(L, 1);
	if (!own_index)
		return false;
	rawget_name(L, p_engine_class, NAME_SET_INSTANCE);
	lua_rawget(L, lua_upvalueindex(GENERATED_SET_INSTANCES));
	return pop_is_value(L, p_engine_class);
}

// What the library's __alloc_instance reads, and the root's allocation.
bool read_allocation(lua_State *L, Construction &r_construction) {
	get_name(L, 1, NAME_ALLOC);
	r_construction.alloc = lua_gettop(L);
	get_name(L, 1, NAME_TOLUA_BASE);
	r_construction.engine_class = lua_gettop(L);
	bool engine_class = lua_istable(L, r_construction.engine_class);
	r_construction.generated_set_instance = has_generated_set_instance(L, r_construction.engine_class);
	if (lua_toboolean(L, r_construction.alloc)) {
		lua_pushvalue(L, r_construction.alloc);
		if (!pop_is(L, STOCK_ALLOC_TOLUA_BASE))
			return false;
	}
	// allocates_handler: the wrapper classes list their handler as a variable.
	rawget_name(L, lua_upvalueindex(LIBRARY), NAME_ALLOC_TOLUA_BASE);
	bool wrapper = engine_class && lua_rawequal(L, -1, r_construction.alloc);
	lua_pop(L, 1);
	if (wrapper) {
		rawget_name(L, r_construction.engine_class, NAME_GETTERS);
		r_construction.waits_for_handler = lua_istable(L, -1) && !raw_field_is_nil(L, lua_gettop(L), NAME_SIGNAL_HANDLER);
		lua_pop(L, 1);
	}
	if (r_construction.waits_for_handler)
		return true;
	get_name(L, LUA_GLOBALSINDEX, NAME_HANDLER_CLASS);
	r_construction.handler_class = lua_gettop(L);
	if (!lua_istable(L, -1) && !lua_isuserdata(L, -1))
		return false;
	get_name(L, r_construction.handler_class, NAME_CREATE);
	r_construction.handler_create = lua_gettop(L);
	return lua_isfunction(L, -1);
}

// Whether the library would construct the class at 1 with its stock steps
// only; reads (and leaves on the stack) what the construction needs.
bool takes_stock_steps(lua_State *L, Construction &r_construction) {
	int base = lua_upvalueindex(BASE_CLASS);
	if (!lua_istable(L, 1) || !raw_field_is(L, base, NAME_NEW_INSTANCE, STOCK_NEW_INSTANCE) ||
			!raw_field_is(L, base, NAME_INIT_PARENT, STOCK_INIT_PARENT) ||
			!raw_field_is(L, lua_upvalueindex(LIBRARY), NAME_INIT_OBJECT, STOCK_INIT_OBJECT) ||
			!raw_field_is(L, LUA_GLOBALSINDEX, NAME_SETMETATABLE, STOCK_SETMETATABLE) ||
			!walk_levels(L, r_construction))
		return false;
	get_name(L, 1, NAME_ALLOC_INSTANCE);
	if (!pop_is(L, STOCK_ALLOC_INSTANCE))
		return false;
	get_name(L, 1, NAME_CONSTRUCT_INSTANCE);
	if (!pop_is(L, STOCK_CONSTRUCT_INSTANCE))
		return false;
	get_name(L, LUA_GLOBALSINDEX, NAME_TOLUA);
	if (!lua_istable(L, -1))
		return false;
	get_name(L, lua_gettop(L), NAME_SETPEER);
	if (!pop_is(L, STOCK_SETPEER))
		return false;
	lua_pop(L, 1);
	return read_allocation(L, r_construction);
}

// What takes_stock_steps found for one class, so that later constructions
// of it skip those reads. It holds while every table they read raw or
// through the levels' own __index (each level, BaseClass and its metatable,
// the class library, tolua, the engine class and its getters, the handler
// class) still carries the write mark set when the memo was made (no key
// written there since), each level still has the metatable it had (a
// metatable replaced writes no key, so the pointers are read in place) and
// the globals still hold the same setmetatable, tolua and handler class.
// The globals are written too often for the memo to rest on their mark:
// they are read raw again whenever their mark is gone, and marked again
// once they were found unchanged. The memo's environment keeps those
// tables (and so their marks) and the values a construction reads.
struct ConstructionMemo {
	enum Kept {
		KEPT_ALLOC = 1,
		KEPT_ENGINE_CLASS,
		KEPT_HANDLER_CLASS,
		KEPT_HANDLER_CREATE,
		KEPT_TOLUA,
		KEPT_ENGINE_NEW, // the engine class's own `new`, where allocate_without_library calls it
		KEPT_HOLDER, // the holder of override_memo below, which keeps it
		KEPT_FIRST_TABLE, // the marked tables follow, in marks' order: the levels first
	};
	static const int MAX_TABLES = MAX_LEVELS + 8;

	int level_count = 0;
	bool any_init = false;
	bool waits_for_handler = false;
	bool generated_set_instance = false;
	// Each level's metatable, the class's first (the last level's is
	// BaseClass), and BaseClass's own (null for none).
	const void *metatables[MAX_LEVELS + 1];
	const void *base_metatable = nullptr;
	LuaMarkedTables<MAX_TABLES> tables;
	// The globals the construction read (those of the native `new`), their
	// mark and its epoch when they were last found unchanged.
	const void *globals = nullptr;
	LuaOverrideWatch::TableMark *globals_mark = nullptr;
	uint32_t globals_epoch = 0;
	// The record pool of the state, once an object attached here found it,
	// and the class memo the last object attached here answered from.
	ToluaRecordPool *record_pool = nullptr;
	const LuaOverrideMemo *override_memo = nullptr;
};

// Whether the global p_name, read raw, is the value at p_index.
bool global_is(lua_State *L, int p_name, int p_index) {
	rawget_name(L, LUA_GLOBALSINDEX, p_name);
	bool same = lua_rawequal(L, -1, p_index);
	lua_pop(L, 1);
	return same;
}

// With the memo's environment at p_kept: whether the globals still hold
// what the memo read there; marks them again when they do.
bool globals_hold(lua_State *L, ConstructionMemo &r_memo, int p_kept) {
	if (lua_topointer(L, LUA_GLOBALSINDEX) != r_memo.globals) // the native `new` given other globals by C code
		return false;
	if (LuaOverrideWatch::mark_holds(r_memo.globals_mark, r_memo.globals_epoch))
		return true;
	int top = lua_gettop(L);
	lua_rawgeti(L, p_kept, ConstructionMemo::KEPT_TOLUA);
	lua_rawgeti(L, p_kept, ConstructionMemo::KEPT_HANDLER_CLASS);
	bool held = global_is(L, NAME_TOLUA, top + 1) && (r_memo.waits_for_handler || global_is(L, NAME_HANDLER_CLASS, top + 2)) &&
			raw_field_is(L, LUA_GLOBALSINDEX, NAME_SETMETATABLE, STOCK_SETMETATABLE);
	lua_settop(L, top);
	if (held)
		r_memo.globals_epoch = LuaOverrideWatch::renew_mark(r_memo.globals_mark);
	return held;
}

// Whether the class at 1 and its levels still lead to each other as they
// did, read in place.
bool levels_hold(lua_State *L, const ConstructionMemo &p_memo) {
	const void *level = lua_topointer(L, 1);
	for (int i = 0; i < p_memo.level_count; i++) {
		level = LuaOverrideWatch::metatable_of(level);
		if (level != p_memo.metatables[i])
			return false;
	}
	return LuaOverrideWatch::metatable_of(level) == p_memo.base_metatable;
}

// From the memo of the class at 1, when one holds: pushes the memo, its
// environment and then what takes_stock_steps leaves past the levels (the
// allocation, the engine class, the handler class and its create), and
// answers true; else leaves the stack as it was.
bool recall_stock_steps(lua_State *L, Construction &r_construction) {
	int top = lua_gettop(L);
	push_upvalue(L, MEMOS);
	lua_pushvalue(L, 1);
	lua_rawget(L, -2);
	ConstructionMemo *memo = static_cast<ConstructionMemo *>(lua_touserdata(L, -1));
	if (!memo || !memo->tables.hold() || !levels_hold(L, *memo)) {
		lua_settop(L, top);
		return false;
	}
	lua_getfenv(L, -1);
	int kept = lua_gettop(L);
	if (!globals_hold(L, *memo, kept)) {
		lua_settop(L, top);
		return false;
	}
	bool waits = memo->waits_for_handler;
	int last = waits ? ConstructionMemo::KEPT_ENGINE_CLASS : ConstructionMemo::KEPT_HANDLER_CREATE;
	for (int i = ConstructionMemo::KEPT_ALLOC; i <= last; i++)
		lua_rawgeti(L, kept, i);
	r_construction.kept = kept;
	r_construction.memo = memo;
	r_construction.level_count = memo->level_count;
	r_construction.any_init = memo->any_init;
	r_construction.waits_for_handler = waits;
	r_construction.generated_set_instance = memo->generated_set_instance;
	r_construction.alloc = kept + 1;
	r_construction.engine_class = kept + 2;
	if (!waits) {
		r_construction.handler_class = kept + 3;
		r_construction.handler_create = kept + 4;
	}
	return true;
}

// Pushes the engine class's own `new` and answers true where the stock
// __alloc__ would call it and it is a C function; else pushes nothing. A
// memo knows while it holds: a script may have run since it was recalled.
bool push_engine_new(lua_State *L, const Construction &p_construction) {
	if (p_construction.memo && p_construction.memo->tables.hold()) {
		lua_rawgeti(L, p_construction.kept, ConstructionMemo::KEPT_ENGINE_NEW);
		if (!lua_isnil(L, -1))
			return true;
		lua_pop(L, 1);
		return false;
	}
	if (!lua_rawequal(L, p_construction.alloc, lua_upvalueindex(STOCK_ALLOC_TOLUA_BASE)) || !lua_istable(L, p_construction.engine_class))
		return false;
	rawget_name(L, p_construction.engine_class, NAME_NEW);
	if (lua_iscfunction(L, -1))
		return true;
	lua_pop(L, 1);
	return false;
}

// Marks the table at p_index for p_memo and keeps it in the memo's
// environment at p_kept. False when it cannot be marked or there are too many.
bool keep_marked(lua_State *L, ConstructionMemo &p_memo, int p_kept, int p_index) {
	return p_memo.tables.keep(L, p_kept, ConstructionMemo::KEPT_FIRST_TABLE, p_index);
}

// With the memo's environment at p_kept: keeps the tables the checks read
// that are not levels, and the tolua table. False where a check read
// something a raw read does not give (the globals' own __index answering),
// which a memo could not vouch for.
bool keep_other_tables(lua_State *L, ConstructionMemo &p_memo, int p_kept, const Construction &p_construction) {
	int top = lua_gettop(L);
	rawget_name(L, LUA_GLOBALSINDEX, NAME_TOLUA);
	int tolua = lua_gettop(L);
	bool kept = lua_istable(L, tolua) && raw_field_is(L, tolua, NAME_SETPEER, STOCK_SETPEER) && keep_marked(L, p_memo, p_kept, tolua) &&
			keep_marked(L, p_memo, p_kept, lua_upvalueindex(LIBRARY)) &&
			keep_marked(L, p_memo, p_kept, lua_upvalueindex(BASE_CLASS));
	lua_pushvalue(L, tolua);
	lua_rawseti(L, p_kept, ConstructionMemo::KEPT_TOLUA);
	if (kept && lua_getmetatable(L, lua_upvalueindex(BASE_CLASS))) {
		p_memo.base_metatable = lua_topointer(L, -1);
		kept = keep_marked(L, p_memo, p_kept, lua_gettop(L));
	}
	if (kept && lua_istable(L, p_construction.engine_class)) {
		rawget_name(L, p_construction.engine_class, NAME_GETTERS);
		kept = keep_marked(L, p_memo, p_kept, p_construction.engine_class) && (!lua_istable(L, -1) || keep_marked(L, p_memo, p_kept, lua_gettop(L)));
	}
	if (kept && !p_construction.waits_for_handler) {
		kept = lua_istable(L, p_construction.handler_class) && global_is(L, NAME_HANDLER_CLASS, p_construction.handler_class);
		if (kept) {
			rawget_name(L, p_construction.handler_class, NAME_CREATE);
			kept = lua_rawequal(L, -1, p_construction.handler_create) && keep_marked(L, p_memo, p_kept, p_construction.handler_class);
		}
	}
	lua_settop(L, top);
	return kept;
}

// After takes_stock_steps found the class at 1 constructible: a memo of
// what it read, in MEMOS. Its marks are set last, so that they vouch for
// what was read; no script ran since.
void remember_stock_steps(lua_State *L, const Construction &p_construction) {
	if (!LuaOverrideWatch::marks_in_use())
		return;
	int top = lua_gettop(L);
	ConstructionMemo *memo = new (lua_newuserdata(L, sizeof(ConstructionMemo))) ConstructionMemo(); // trivially destructible: no __gc
	lua_createtable(L, ConstructionMemo::KEPT_FIRST_TABLE + ConstructionMemo::MAX_TABLES, 0);
	int kept = lua_gettop(L);
	const int values[] = { p_construction.alloc, p_construction.engine_class, p_construction.handler_class, p_construction.handler_create };
	for (int i = 0; i < 4; i++) {
		if (values[i]) {
			lua_pushvalue(L, values[i]);
			lua_rawseti(L, kept, ConstructionMemo::KEPT_ALLOC + i);
		}
	}
	if (push_engine_new(L, p_construction))
		lua_rawseti(L, kept, ConstructionMemo::KEPT_ENGINE_NEW);
	memo->level_count = p_construction.level_count;
	memo->any_init = p_construction.any_init;
	memo->waits_for_handler = p_construction.waits_for_handler;
	memo->generated_set_instance = p_construction.generated_set_instance;
	memo->globals = lua_topointer(L, LUA_GLOBALSINDEX);
	memo->globals_mark = LuaOverrideWatch::table_mark(L, LUA_GLOBALSINDEX);
	bool complete = memo->globals_mark != nullptr;
	for (int i = 0; i < p_construction.level_count && complete; i++) {
		int level = p_construction.first_level + i;
		complete = keep_marked(L, *memo, kept, level);
		lua_getmetatable(L, level); // there: walk_levels read it
		memo->metatables[i] = lua_topointer(L, -1);
		lua_pop(L, 1);
	}
	if (!complete || !keep_other_tables(L, *memo, kept, p_construction)) {
		lua_settop(L, top);
		return;
	}
	memo->tables.set_marks();
	memo->globals_epoch = LuaOverrideWatch::renew_mark(memo->globals_mark);
	lua_setfenv(L, top + 1);
	push_upvalue(L, MEMOS);
	lua_pushvalue(L, 1);
	lua_pushvalue(L, top + 1);
	lua_rawset(L, -3);
	lua_settop(L, top);
}

// Pushes copies of the construction's arguments.
void push_arguments(lua_State *L, const Construction &p_construction) {
	for (int i = 0; i < p_construction.argument_count; i++)
		lua_pushvalue(L, 2 + i);
}

// __alloc_instance: the instance table, with its handler or waiting for
// it, of the class at 1.
int allocate_table(lua_State *L, const Construction &p_construction) {
	// Room for the one key sure to come (the handler) or likely (a field the
	// __init__ stores): a first key then needs no resize, and the table is
	// as the resize would have left it.
	bool key_expected = !p_construction.waits_for_handler || p_construction.any_init;
	lua_createtable(L, 0, key_expected ? 1 : 0);
	int table = lua_gettop(L);
	if (p_construction.waits_for_handler) {
		lua_pushvalue(L, table);
		lua_pushboolean(L, 1);
		lua_rawset(L, lua_upvalueindex(HANDLER_ON_CONNECT));
	} else {
		push_upvalue(L, NAME_SIGNAL_HANDLER);
		lua_pushvalue(L, p_construction.handler_create);
		lua_pushvalue(L, p_construction.handler_class);
		lua_call(L, 1, 1);
		lua_rawset(L, table);
	}
	lua_pushvalue(L, 1);
	lua_setmetatable(L, table);
	LuaOverrideWatch::changed(); // as the global setmetatable tells
	return table;
}

// The stock __alloc__ (class.alloc_tolua_base) reads the engine class's
// `new` and calls it: where that is a function of the class table's own, it
// is called here without the library's frame. Its argument errors must name
// the library's line, so a call that raises is undone and left to the
// library, which raises it again from there; a binding's `new` checks its
// arguments before it makes anything. Pushes the object and answers true,
// or pushes nothing and answers false.
bool allocate_without_library(lua_State *L, const Construction &p_construction) {
	int top = lua_gettop(L);
	if (!push_engine_new(L, p_construction))
		return false;
	lua_pushvalue(L, p_construction.engine_class);
	push_arguments(L, p_construction);
	if (lua_pcall(L, p_construction.argument_count + 1, 1, 0) == 0)
		return true;
	lua_settop(L, top);
	return false;
}

// Pushes what the library's `engine_obj.tolua__set_instance` reads from the
// new object at p_object, whose peer is the instance table: a table the
// construction's checks found without that key, as they found every level,
// so that the object's own class answers where its own lookup event reads
// the peer and then that class's own fields.
void push_set_instance(lua_State *L, const Construction &p_construction, int p_object) {
	if (lua_type(L, p_object) == LUA_TUSERDATA && lua_getmetatable(L, p_object)) {
		bool own_class = lua_rawequal(L, -1, p_construction.engine_class) && lua_has_own_class_index(L);
		lua_pop(L, 1);
		if (own_class) {
			rawget_name(L, p_construction.engine_class, NAME_SET_INSTANCE);
			if (!lua_isnil(L, -1))
				return;
			lua_pop(L, 1);
		}
	}
	get_name(L, p_object, NAME_SET_INSTANCE);
}

// Gives the new object at p_object, with its peer at p_table, its userdata
// as instance, with what the memo kept from the last object it attached,
// and keeps what this one found for the next.
void attach_instance(lua_State *L, const Construction &p_construction, ToluaBase &p_base, int p_object, int p_table) {
	ConstructionMemo *memo = p_construction.memo;
	ToluaBase::KeptBinding kept = { nullptr, nullptr, 0 };
	if (memo) {
		lua_rawgeti(L, p_construction.kept, ConstructionMemo::KEPT_HOLDER);
		kept = { memo->record_pool, memo->override_memo, lua_gettop(L) };
	}
	int top = lua_gettop(L);
	p_base.set_own_userdata_instance(L, p_object, p_table, kept);
	if (memo) {
		memo->record_pool = kept.record_pool;
		if (kept.memo != memo->override_memo) {
			memo->override_memo = kept.memo;
			lua_pushvalue(L, -1);
			lua_rawseti(L, p_construction.kept, ConstructionMemo::KEPT_HOLDER);
		}
	}
	lua_settop(L, memo ? top - 1 : top);
}

// Where the new userdata at p_object is of the engine class, whose own
// generated tolua__set_instance the lookup finds: what the watched setpeer
// and that call do, without them, in their order. Such an object carries
// the class metatable itself, which has no fast twin (a wrapper class never
// has one), so the peer goes straight into its environment. The call's
// checks pass on it: one of that very class, just made, given two
// arguments; a class of engine objects, whose userdata holds its IObj. The
// table at p_table holds at most the handler allocate_table put there.
bool attach_to_own_class(lua_State *L, const Construction &p_construction, int p_object, int p_table) {
	if (!p_construction.generated_set_instance || lua_type(L, p_object) != LUA_TUSERDATA ||
			!LuaOverrideWatch::is_watched_setpeer(L, lua_upvalueindex(STOCK_SETPEER)) || !lua_getmetatable(L, p_object))
		return false;
	bool own_class = pop_is_value(L, p_construction.engine_class);
	IObj *object = own_class ? static_cast<IObj *>(lua_usertype_object(L, p_object)) : nullptr;
	ToluaBase *base = object ? ToluaBase::of_engine_object(object) : nullptr;
	if (!base)
		return false;
	lua_pushvalue(L, p_table);
	lua_setfenv(L, p_object);
	LuaOverrideWatch::changed(); // as the watched setpeer tells
	attach_instance(L, p_construction, *base, p_object, p_table);
	return true;
}

// The root's step: the engine object made by the stock __alloc__ and given
// the table as its peer and itself as its instance. Pushes the instance, or
// nil when the engine refused the object.
void make_engine_object(lua_State *L, const Construction &p_construction, int p_table) {
	if (!lua_toboolean(L, p_construction.alloc)) {
		lua_pushvalue(L, p_table);
		return;
	}
	if (!allocate_without_library(L, p_construction)) {
		lua_pushvalue(L, p_construction.alloc);
		lua_pushvalue(L, p_table);
		push_arguments(L, p_construction);
		lua_call(L, p_construction.argument_count + 1, 1);
	}
	int object = lua_gettop(L);
	if (lua_isnil(L, object) || lua_istable(L, object) || attach_to_own_class(L, p_construction, object, p_table))
		return;
	if (lua_type(L, object) == LUA_TUSERDATA && LuaOverrideWatch::is_watched_setpeer(L, lua_upvalueindex(STOCK_SETPEER)))
		LuaOverrideWatch::set_peer(L, object, p_table); // what the call below would do
	else {
		push_upvalue(L, STOCK_SETPEER);
		lua_pushvalue(L, object);
		lua_pushvalue(L, p_table);
		lua_call(L, 2, 0);
	}
	push_set_instance(L, p_construction, object);
	if (!lua_toboolean(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	lua_pushvalue(L, object);
	lua_pushvalue(L, object);
	lua_call(L, 2, 0);
}

// Pushes the construction's level p_level, the instance's class first.
void push_level(lua_State *L, const Construction &p_construction, int p_level) {
	if (p_construction.kept)
		lua_rawgeti(L, p_construction.kept, ConstructionMemo::KEPT_FIRST_TABLE + p_level);
	else
		lua_pushvalue(L, p_construction.first_level + p_level);
}

// Each level's own __init__, from the root's down to the instance's class.
void run_initializers(lua_State *L, const Construction &p_construction, int p_instance) {
	for (int level = p_construction.level_count - 1; level >= 0; level--) {
		push_level(L, p_construction, level);
		rawget_name(L, -1, NAME_INIT);
		lua_remove(L, -2);
		if (!lua_toboolean(L, -1)) {
			lua_pop(L, 1);
			continue;
		}
		push_upvalue(L, RUN_INIT);
		lua_insert(L, -2);
		lua_pushvalue(L, p_instance);
		push_arguments(L, p_construction);
		lua_call(L, p_construction.argument_count + 2, 0);
	}
}

int call_library_new(lua_State *L, int p_top) {
	lua_settop(L, p_top);
	push_upvalue(L, LUA_NEW);
	lua_insert(L, 1);
	lua_call(L, p_top, LUA_MULTRET);
	return lua_gettop(L);
}

int native_new(lua_State *L) {
	int top = lua_gettop(L);
	Construction construction;
	construction.argument_count = top - 1;
	if (top == 0 || !lua_checkstack(L, MAX_LEVELS + WORKING_SLOTS + top))
		return call_library_new(L, top);
	if (!recall_stock_steps(L, construction)) {
		if (!takes_stock_steps(L, construction))
			return call_library_new(L, top);
		remember_stock_steps(L, construction);
	}
	int table = allocate_table(L, construction);
	make_engine_object(L, construction, table);
	int instance = lua_gettop(L);
	if (lua_isnil(L, instance))
		return 1; // the engine refused the object: no instance
	run_initializers(L, construction, instance);
	lua_settop(L, instance);
	return 1;
}

// Whether tolua knows the class table at p_class, registered under the name
// at p_name, as the engine object class or one derived from it, with
// tolua's table of every class's bases at p_bases.
bool makes_engine_objects(lua_State *L, int p_name, int p_class, int p_bases) {
	const char *engine_object_type = "IObj"; // the binding's name of IObj
	if (strcmp(lua_tostring(L, p_name), engine_object_type) == 0)
		return true;
	lua_pushvalue(L, p_class);
	lua_rawget(L, p_bases);
	bool derived = false;
	if (lua_istable(L, -1)) {
		lua_pushstring(L, engine_object_type);
		lua_rawget(L, -2);
		derived = lua_toboolean(L, -1);
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
	return derived;
}

// Pushes a table of every tolua__set_instance that is a C function of a
// class table of engine objects, keyed by it, valued by that class table.
// The class library asks for the native `new` after every binding is
// registered and before any script runs, so these are the generated ones.
void push_generated_set_instances(lua_State *L) {
	lua_newtable(L);
	int found = lua_gettop(L);
	lua_getfield(L, LUA_REGISTRYINDEX, "tolua_super");
	int bases = lua_gettop(L);
	if (!lua_istable(L, bases)) {
		lua_pop(L, 1);
		return;
	}
	lua_pushnil(L);
	while (lua_next(L, LUA_REGISTRYINDEX)) {
		if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1) && makes_engine_objects(L, lua_gettop(L) - 1, lua_gettop(L), bases)) {
			lua_pushliteral(L, "tolua__set_instance");
			lua_rawget(L, -2);
			if (lua_iscfunction(L, -1)) {
				lua_pushvalue(L, -2);
				lua_rawset(L, found);
			} else
				lua_pop(L, 1);
		}
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
}

// class.make_native_new(lua_new, handler_on_connect, BaseClass, class,
// new_instance, __alloc_instance, __construct_instance, init_object,
// __init_parent__, alloc_tolua_base, setmetatable, tolua.setpeer, run_init).
int make_native_new(lua_State *L) {
	lua_settop(L, GIVEN_COUNT);
	for (const char *name : NAMES)
		lua_pushstring(L, name);
	lua_new_weak_table(L, "kv");
	push_generated_set_instances(L);
	lua_pushcclosure(L, native_new, UPVALUE_COUNT);
	return 1;
}

} // namespace

void lua_open_class_construction(lua_State *L) {
	lua_getglobal(L, "class");
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, "class");
	}
	lua_pushcfunction(L, make_native_new);
	lua_setfield(L, -2, "make_native_new");
	lua_pop(L, 1);
}
