// Per-class memos of the stock finalization (see the header).
#include "lua/lua_finalization_memo.h"

#include <new>

#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_override_watch.h"

namespace {

// Registry key of the memos of a state: class -> memo, weak keys and values.
const char FINALIZATION_MEMOS_KEY = 0;
// Registry key of the metatable every memo has, for its collector.
const char MEMO_METATABLE_KEY = 0;
// As the walks of the checks the memo stands for: deeper classes fail them.
const int MAX_FINALIZED_LEVELS = 32;
const char *const LIBRARY_NAME = "class";
const char *const HANDLER_NAME = "_signal_handler";

struct FinalizationMemo {
	enum Kept {
		KEPT_LIBRARY = 1,
		KEPT_HANDLER_CLASS,
		KEPT_GLOBALS,
		KEPT_FIRST_TABLE, // the marked tables follow
	};

	// The library and the handler class the memo was made with, compared by
	// address: the kept table holds both, so no other table takes either
	// address while the memo lives.
	const void *library = nullptr;
	const void *handler_class = nullptr;
	// The globals table the memo was made in and its mark. Where the last
	// raw read of the global found the library (library_watched), the mark
	// with the epoch of that read vouches that the global still names it;
	// elsewhere the global is read each time.
	const void *globals = nullptr;
	LuaOverrideWatch::TableMark *globals_mark = nullptr;
	uint32_t globals_epoch = 0;
	bool library_watched = false;
	// The name every peer is read by, a registry reference the memo's
	// collector releases.
	int handler_name_ref = LUA_NOREF;
	int level_count = 0;
	// Each level's metatable, the class's first; null for the last level,
	// which has none.
	const void *metatables[MAX_FINALIZED_LEVELS];
	LuaMarkedTables<MAX_FINALIZED_LEVELS + 2> tables; // the levels, the library, the handler class
};

// The memo found last on this thread and its class. A live memo keeps its
// class alive, so no other table has that address meanwhile; the memo's
// collector clears this before its memory can go.
struct LastMemo {
	const lua_State *state = nullptr;
	const void *class_table = nullptr;
	FinalizationMemo *memo = nullptr;
};

thread_local LastMemo last_memo;

void keep_as_last(lua_State *L, const void *p_class, FinalizationMemo *p_memo) {
	last_memo = { L, p_class, p_memo };
}

int collect_memo(lua_State *L) {
	FinalizationMemo *memo = static_cast<FinalizationMemo *>(lua_touserdata(L, 1));
	if (last_memo.memo == memo)
		last_memo = LastMemo();
	luaL_unref(L, LUA_REGISTRYINDEX, memo->handler_name_ref);
	return 0;
}

// With a new memo on top: gives it the metatable of memos.
void set_memo_metatable(lua_State *L) {
	lua_pushlightuserdata(L, const_cast<char *>(&MEMO_METATABLE_KEY));
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_createtable(L, 0, 1);
		lua_pushcfunction(L, collect_memo);
		lua_setfield(L, -2, "__gc");
		lua_pushlightuserdata(L, const_cast<char *>(&MEMO_METATABLE_KEY));
		lua_pushvalue(L, -2);
		lua_rawset(L, LUA_REGISTRYINDEX);
	}
	lua_setmetatable(L, -2);
}

// With a level on top: whether its __index is itself or nothing, so that
// the walk of __index tables goes where the walk of metatables goes.
bool level_indexes_itself_or_nothing(lua_State *L) {
	lua_pushliteral(L, "__index");
	lua_rawget(L, -2);
	bool plain = lua_isnil(L, -1) || lua_rawequal(L, -1, -2);
	lua_pop(L, 1);
	return plain;
}

// Whether the tables the memo read are unwritten and the class at p_class
// (a live table, read in place: a memo is made only where marks work) still
// leads through the levels it had. Each level read is the class or a level
// the memo keeps alive.
bool levels_hold(const FinalizationMemo &p_memo, const void *p_class) {
	if (!p_memo.tables.hold())
		return false;
	const void *level = p_class;
	for (int i = 0; i < p_memo.level_count; i++) {
		level = LuaOverrideWatch::metatable_of(level);
		if (level != p_memo.metatables[i])
			return false;
	}
	return true;
}

// Whether the global "class" is unwritten since the memo read it raw.
bool library_unwritten(lua_State *L, const FinalizationMemo &p_memo) {
	return p_memo.library_watched && p_memo.globals == lua_topointer(L, LUA_GLOBALSINDEX) && LuaOverrideWatch::mark_holds(p_memo.globals_mark, p_memo.globals_epoch);
}

// After the global "class" was read and found to be the memo's library:
// marks the globals table so that later checks need no read, where the
// table holds the library itself. Reads raw, so no script runs.
void watch_library(lua_State *L, FinalizationMemo &p_memo) {
	const void *globals = lua_topointer(L, LUA_GLOBALSINDEX);
	LuaOverrideWatch::TableMark *mark = p_memo.globals == globals ? p_memo.globals_mark : nullptr;
	if (!mark)
		return; // another globals table: read each time, as the memo keeps the old one
	uint32_t epoch = LuaOverrideWatch::renew_mark(mark); // before the read: any later write shows
	lua_push_literal_string(L, LIBRARY_NAME);
	lua_rawget(L, LUA_GLOBALSINDEX);
	p_memo.library_watched = lua_topointer(L, -1) == p_memo.library;
	p_memo.globals_epoch = epoch;
	lua_pop(L, 1);
}

// With the kept table at p_kept: keeps the globals table and its mark, and
// the name peers are read by.
void keep_globals(lua_State *L, FinalizationMemo &r_memo, int p_kept) {
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	lua_rawseti(L, p_kept, FinalizationMemo::KEPT_GLOBALS);
	r_memo.globals = lua_topointer(L, LUA_GLOBALSINDEX);
	r_memo.globals_mark = LuaOverrideWatch::table_mark(L, LUA_GLOBALSINDEX);
	lua_push_literal_string(L, HANDLER_NAME);
	r_memo.handler_name_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// With the memos of the state on top: pushes the memo of the class at
// p_class, nil for none.
FinalizationMemo *push_memo_of(lua_State *L, int p_class) {
	lua_pushvalue(L, p_class);
	lua_rawget(L, -2);
	return static_cast<FinalizationMemo *>(lua_touserdata(L, -1));
}

// What holds answers, for the peer at p_peer (read before anything is
// pushed, so a relative index will do), leaving values on the stack.
bool memo_holds(lua_State *L, int p_peer, const void *p_library, const void *p_handler_class) {
	if (!lua_getmetatable(L, p_peer))
		return false;
	int class_table = lua_gettop(L);
	lua_push_registry_table(L, &FINALIZATION_MEMOS_KEY, "kv");
	FinalizationMemo *memo = push_memo_of(L, class_table); // on the stack while read
	if (!memo || memo->library != p_library || memo->handler_class != p_handler_class || !levels_hold(*memo, lua_topointer(L, class_table)))
		return false;
	watch_library(L, *memo);
	keep_as_last(L, lua_topointer(L, class_table), memo);
	return true;
}

// The memo of the class at p_class (a table's address): the last one found,
// or the one the state keeps for it. Pushes at most two values.
FinalizationMemo *memo_of(lua_State *L, int p_peer, const void *p_class) {
	if (last_memo.state == L && last_memo.class_table == p_class)
		return last_memo.memo;
	lua_getmetatable(L, p_peer);
	lua_push_registry_table(L, &FINALIZATION_MEMOS_KEY, "kv");
	FinalizationMemo *memo = push_memo_of(L, lua_gettop(L) - 1);
	if (memo)
		keep_as_last(L, p_class, memo);
	return memo;
}

// Whether the peer at p_peer holds no handler itself, read raw.
bool peer_holds_no_handler(lua_State *L, int p_peer, const FinalizationMemo &p_memo) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_memo.handler_name_ref);
	lua_rawget(L, p_peer);
	return lua_isnil(L, -1);
}

} // namespace

void LuaFinalizationMemo::remember(lua_State *L, int p_peer, int p_library, int p_handler_class) {
	if (!LuaOverrideWatch::marks_in_use() || !lua_istable(L, p_handler_class))
		return;
	p_peer = lua_absolute_index(L, p_peer);
	p_library = lua_absolute_index(L, p_library);
	p_handler_class = lua_absolute_index(L, p_handler_class);
	LuaManager::retop guard(L);
	if (!lua_getmetatable(L, p_peer))
		return;
	int class_table = lua_gettop(L);
	FinalizationMemo *memo = new (lua_newuserdata(L, sizeof(FinalizationMemo))) FinalizationMemo(); // trivially destructible: its collector only lets go what it refers to
	set_memo_metatable(L);
	int memo_index = lua_gettop(L);
	lua_createtable(L, FinalizationMemo::KEPT_FIRST_TABLE + MAX_FINALIZED_LEVELS + 2, 0);
	int kept = lua_gettop(L);
	lua_pushvalue(L, p_library);
	lua_rawseti(L, kept, FinalizationMemo::KEPT_LIBRARY);
	lua_pushvalue(L, p_handler_class);
	lua_rawseti(L, kept, FinalizationMemo::KEPT_HANDLER_CLASS);
	memo->library = lua_topointer(L, p_library);
	memo->handler_class = lua_topointer(L, p_handler_class);
	keep_globals(L, *memo, kept);
	if (!memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, p_library) || !memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, p_handler_class))
		return;
	lua_pushvalue(L, class_table);
	for (bool more = true; more;) { // a level on top
		if (memo->level_count == MAX_FINALIZED_LEVELS || !level_indexes_itself_or_nothing(L) || !memo->tables.keep(L, kept, FinalizationMemo::KEPT_FIRST_TABLE, lua_gettop(L)))
			return;
		more = lua_getmetatable(L, -1);
		memo->metatables[memo->level_count++] = more ? lua_topointer(L, -1) : nullptr;
		if (more)
			lua_replace(L, -2);
	}
	memo->tables.set_marks();
	watch_library(L, *memo);
	lua_pushvalue(L, kept);
	lua_setfenv(L, memo_index);
	lua_push_registry_table(L, &FINALIZATION_MEMOS_KEY, "kv");
	lua_pushvalue(L, class_table);
	lua_pushvalue(L, memo_index);
	lua_rawset(L, -3);
	keep_as_last(L, lua_topointer(L, class_table), memo);
}

bool LuaFinalizationMemo::holds(lua_State *L, int p_peer, int p_library, int p_handler_class) {
	int top = lua_gettop(L);
	bool held = memo_holds(L, p_peer, lua_topointer(L, p_library), lua_topointer(L, p_handler_class));
	lua_settop(L, top);
	return held;
}

bool LuaFinalizationMemo::vouches_for(lua_State *L, int p_peer) {
	if (!LuaOverrideWatch::marks_in_use())
		return false; // no memo was made
	const void *class_table = LuaOverrideWatch::metatable_of(lua_topointer(L, p_peer));
	if (!class_table)
		return false;
	int top = lua_gettop(L);
	p_peer = lua_absolute_index(L, p_peer);
	const FinalizationMemo *memo = memo_of(L, p_peer, class_table);
	bool vouched = memo && library_unwritten(L, *memo) && levels_hold(*memo, class_table) && peer_holds_no_handler(L, p_peer, *memo);
	lua_settop(L, top);
	return vouched;
}
