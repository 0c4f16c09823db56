#ifndef LUA_OVERRIDE_MEMO_H
#define LUA_OVERRIDE_MEMO_H

#include "lua/lua_override_watch.h"

// Which wrapped methods of one wrapper class a script class overrides, the
// table each is in and the method found there, so that a new instance of a
// known class answers all its methods at once instead of walking its
// classes once per method.
//
// A memo belongs to one script class (the metatable of its instances'
// peers) and one wrapper class (its list of method names), and lives in
// the registry table MEMOS_KEY, weak both ways: it is keyed by the class,
// and it lives while the record of an object that answers from it has its
// holder as metatable (see ToluaBase). It keeps every table of its walk
// alive, the class included, and with them the marks its answers read. It holds while a
// lookup passes the same tables in the same order (the class, each table an
// __index leads to and that table's metatable, then the engine class tables
// from the object's metatable down) and each of them still carries the
// write mark the memo set: no string key written there, so no method
// added, replaced or removed and no __index or __newindex changed. A
// metatable replaced writes no key, hence the walk that compares the tables
// on every use. The peer, the instance's own table, is no part of it: each
// instance reads its own first. Only lookups that a slot may remember are
// kept: marks in use, every script table on the way watched, every __index
// a table.
class LuaOverrideMemo {
	enum StepKind {
		STEP_METATABLE, // read for its __index and __newindex only
		STEP_SCRIPT_TABLE, // a script table methods are read from
		STEP_ENGINE_TABLE, // a bound class's table: its native functions are no overrides
	};

	// One table of the walk. The memo's environment holds every table at
	// its step's index + 1, so marks and addresses stay valid while the memo
	// lives.
	struct Step {
		const void *table;
		LuaOverrideWatch::TableMark *mark;
		uint32_t epoch; // the mark's, when the memo was made
		StepKind kind;
	};
	static const int MAX_STEPS = 32; // longer walks are not kept
	// The memo's environment holds its method names from NAME_BASE + 1 on,
	// as Lua strings, so that a lookup pushes a name without hashing it,
	// and each name as a key (to true), so that a table's keys are told
	// from method names in one lookup each. The members found follow the
	// names, one per name: the method, or nil where the member found is no
	// Lua method (a native function answers "none"). The holder follows
	// the members.
	static const int NAME_BASE = MAX_STEPS;
	// The holder: the memo at HELD_MEMO, the member of method i at
	// HELD_MEMBERS + i, and the weak values of the tables that take it as
	// metatable.
	static const int HELD_MEMO = 1;
	static const int HELD_MEMBERS = 2;

	const char *const *names;
	int name_count;
	int step_count = 0;
	Step steps[MAX_STEPS];
	// One entry per method name follows the memo in its userdata: the step
	// whose table holds the method, or NOT_FOUND.

	signed char *places() { return reinterpret_cast<signed char *>(this + 1); }
	const signed char *places() const { return reinterpret_cast<const signed char *>(this + 1); }

	template <class Visit>
	static bool walk(lua_State *L, int p_peer, int p_object, Visit p_visit);
	bool holds(lua_State *L, int p_object) const;
	static LuaOverrideMemo *make(lua_State *L, int p_peer, int p_object, const char *const *p_names, int p_count);
	bool record_steps(lua_State *L, int p_peer, int p_object);
	void find_places(lua_State *L);
	int find_place(lua_State *L, int p_contents) const;
	int member_index(int p_slot) const { return NAME_BASE + name_count + 1 + p_slot; }
	int holder_index() const { return NAME_BASE + 2 * name_count + 1; }
	void make_holder(lua_State *L, int p_memo, int p_contents) const;

public:
	static const int NOT_FOUND = -1; // no Lua method: the engine class answers

	// With an instance's peer at p_peer and its userdata at p_object: pushes
	// the memo of the peer's class for the wrapper class whose methods are
	// p_names, made (again) when there is none or it no longer holds, and
	// answers it. Pushes nothing and answers null when the lookup is not one
	// to remember.
	static const LuaOverrideMemo *push(lua_State *L, int p_peer, int p_object, const char *const *p_names, int p_count);
	// Whether the memo, kept by a caller from an earlier instance, serves
	// the peer table at p_peer and the object at p_object as push would:
	// it is of the peer's class, for the methods p_names, and holds. A memo
	// that holds answers as any other of the class that holds.
	bool serves(lua_State *L, int p_peer, int p_object, const char *const *p_names) const;
	// The step whose table holds the method p_slot, or NOT_FOUND.
	int place(int p_slot) const { return places()[p_slot]; }
	// The write mark of the table of step p_place, and its epoch while the
	// memo holds.
	LuaOverrideWatch::TableMark *mark(int p_place) const { return steps[p_place].mark; }
	uint32_t epoch(int p_place) const { return steps[p_place].epoch; }
	// With the memo at p_memo: pushes the table that keeps its tables and
	// method names, which push_table and push_name read, so that a caller
	// reading many pushes it once.
	static void push_contents(lua_State *L, int p_memo) { lua_getfenv(L, p_memo); }
	// With the memo's contents at p_contents: pushes the table of step p_place.
	static void push_table(lua_State *L, int p_contents, int p_place) { lua_rawgeti(L, p_contents, p_place + 1); }
	// With the memo's contents at p_contents: pushes the name of method p_slot.
	static void push_name(lua_State *L, int p_contents, int p_slot) { lua_rawgeti(L, p_contents, NAME_BASE + 1 + p_slot); }
	// With the memo's contents at p_contents: pushes the member found for
	// method p_slot, nil where it is no Lua method or none was found.
	void push_member(lua_State *L, int p_contents, int p_slot) const { lua_rawgeti(L, p_contents, member_index(p_slot)); }
	// With the memo's contents at p_contents: pushes its holder, the
	// metatable that a weak-valued table (an object's record) answering from
	// the memo takes. It keeps the memo and its members, so the memo needs
	// no reference of its own while such a table lives, and values stay as
	// weak as in every such table.
	void push_holder(lua_State *L, int p_contents) const { lua_rawgeti(L, p_contents, holder_index()); }
	// With a holder at p_holder: pushes the member found for method p_slot
	// (nil where none is a Lua method), or the memo itself.
	static void push_held_member(lua_State *L, int p_holder, int p_slot) { lua_rawgeti(L, p_holder, HELD_MEMBERS + p_slot); }
	static void push_held_memo(lua_State *L, int p_holder) { lua_rawgeti(L, p_holder, HELD_MEMO); }
	// With the memo's contents at p_contents: whether the table at p_table,
	// which has no more keys than the memo has methods, has none named as
	// one of them. False for a larger table, whose keys are not read.
	static bool has_no_method_key(lua_State *L, int p_contents, int p_table, int p_count);
};

#endif
