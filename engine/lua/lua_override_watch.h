#ifndef LUA_OVERRIDE_WATCH_H
#define LUA_OVERRIDE_WATCH_H

#include <atomic>
#include <cstdint>

#include "lua/lua_values.h"

// What lets a Lua__ wrapper remember where its Lua methods are between
// calls. Lua 5.1 tells nobody about a raw assignment to a plain table, so
// the tables a lookup walks are watched instead: the class library gives
// every script class (and BaseClass) the __newindex below, which is the
// __newindex of their instances' peers and of their subclasses, and the
// global rawset, setmetatable and tolua.setpeer are replaced by versions
// that do the same work. Each of them bumps one generation counter, and a
// remembered answer holds only while the counter has not moved.
//
// So the counter moves whenever a script adds a key some cache reads to a
// peer or a script class (assigning over nil, which is how Lua reaches
// __newindex) or rawsets one in any table, gives a table another metatable
// or an object another peer, and whenever an object is given another
// instance. A key some cache reads is a name a remembered answer was looked
// up by (each state keeps the names it was asked, see reads_name), any name
// starting with "__" (the walks read __index and __newindex) and any key
// not a string. Every other key, as the fields a script stores on its
// objects, changes no answer: a lookup of a method never reads it. What it
// does not see is a key that already holds a value being replaced or set to
// nil; the cache therefore remembers the table the method was found in and
// reads it there again on every call (see ToluaBase).
//
// Not watched, and so not seen by an object that already answered (one its
// script class made has answered from its class memo since it was made,
// see ToluaBase): a function put into an engine class table (the generated
// bindings' own tables, which hold the engine's functions), a script
// class's own __newindex or __index replaced in place, and the debug
// library's setmetatable and setfenv. Tables without the watched
// __newindex (a peer set by hand to a table with no class, a class with its
// own __newindex) are never remembered: lookups through them are made
// afresh on each call.
//
// One counter serves every Lua state of the process: a change in one only
// makes the others look again. A new instance of a script class needs no
// counter: LuaOverrideMemo answers it from what an earlier instance found,
// on the strength of the write marks below alone.
//
// Write marks tell the rest, a key already in a table replaced in place,
// without reading the table again: Lua 5.1 clears a table's byte of cached
// absent metamethods whenever a string key of it is assigned (through the
// VM or lua_rawset), and uses only its low six bits. A mark is bit 7 of that
// byte: while it stays set, no string key of the table was written. The
// byte is reached by the table's address at its place in Lua's table
// header, which open() checks against the linked library first; where the
// check fails no table is marked and every remembered method is read again.
// One mark serves every reader of a table, so each table has a record of
// its own (TableMark) whose epoch moves whenever a reader finds the mark
// gone and sets it again: a reader that took an older epoch reads again.
//
// The same header holds the table's metatable, which a replacement changes
// without any write: a reader that must know the tables still lead to each
// other reads that pointer in place (metatable_of) instead of pushing each
// metatable. open() checks it with the marks: both or neither are used.
class LuaOverrideWatch {
	static std::atomic<uint64_t> generation;
	static bool marks_work;

	static bool check_table_marks(lua_State *L);
	static bool check_metatable_reads(lua_State *L);

	static int watched_newindex(lua_State *L);
	static int watched_rawset(lua_State *L);
	static int watched_setmetatable(lua_State *L);
	static int watched_setpeer(lua_State *L);
	static void replace_function(lua_State *L, int p_table, const char *p_name, lua_CFunction p_function, bool p_keep_original);

	// Lua 5.1's table header: the collector's next pointer, the type byte,
	// the collector's mark byte, then the metamethod byte.
	static constexpr size_t TABLE_TYPE_OFFSET = sizeof(void *);
	static constexpr size_t TABLE_FLAGS_OFFSET = sizeof(void *) + 2;
	static constexpr unsigned char WRITE_MARK = 0x80; // no metamethod has bit 7
	// Past the metamethod byte, the size byte, then the metatable pointer
	// at its alignment.
	static constexpr size_t TABLE_METATABLE_OFFSET = (TABLE_FLAGS_OFFSET + 2 + alignof(void *) - 1) / alignof(void *) * alignof(void *);

public:
	// The write mark of one table, kept by the registry table
	// TABLE_MARKS_KEY (weak keys) for as long as the table lives.
	struct TableMark {
		unsigned char *table;
		uint32_t epoch; // moves each time the mark is set again
	};

	// A Slot's table_ref where the object's class memo keeps the table.
	// Negative, as no registry reference is.
	static const int KEPT_BY_CLASS = -3;

	// What one wrapped virtual method of one object remembers.
	struct Slot {
		uint64_t generation = 0; // 0: nothing remembered
		// Registry reference to the table the Lua method was found in, or
		// LUA_NOREF when the object has no Lua method of that name. It keeps
		// the table alive for the mark below. KEPT_BY_CLASS: the method was
		// found in a table of the object's class memo, which the object
		// holds, and the slot holds no table of its own.
		int table_ref = LUA_NOREF;
		// That table's mark (null where marks do not work) and its epoch
		// when the member was read.
		TableMark *mark = nullptr;
		uint32_t mark_epoch = 0;
	};

	// Whether open() found that the linked Lua lets tables be marked, and
	// their metatables read in place.
	static bool marks_in_use() { return marks_work; }
	// The metatable of the live table at p_table (its lua_topointer), null
	// for none; only while marks_in_use().
	static const void *metatable_of(const void *p_table) {
		return *reinterpret_cast<const void *const *>(static_cast<const unsigned char *>(p_table) + TABLE_METATABLE_OFFSET);
	}
	static uint64_t current() { return generation.load(std::memory_order_relaxed); }
	static void changed() { generation.fetch_add(1, std::memory_order_relaxed); }
	// Records that answers of L are remembered for the name (a string) at
	// p_name: a key added under it from now on moves the counter. Called
	// before such an answer is kept, with no script run since the lookup.
	static void reads_name(lua_State *L, int p_name);
	// What a key at p_key, just added to or rawset in a table, tells: the
	// counter moves when some cache reads that key.
	static void key_added(lua_State *L, int p_key) {
		if (is_read_key(L, p_key))
			changed();
	}
	static bool is_read_key(lua_State *L, int p_key);
	// Whether the table at p_index reports new keys here (through its
	// metatable's __newindex).
	static bool is_watched(lua_State *L, int p_index);
	// The mark of the table at p_index, made on first use; null where
	// marks do not work.
	static TableMark *table_mark(lua_State *L, int p_index);
	// Sets the mark again when the table was written, and answers the
	// epoch in which a reader of it now reads.
	static uint32_t renew_mark(TableMark *p_mark) {
		if (!(p_mark->table[TABLE_FLAGS_OFFSET] & WRITE_MARK)) {
			p_mark->table[TABLE_FLAGS_OFFSET] |= WRITE_MARK;
			p_mark->epoch++;
		}
		return p_mark->epoch;
	}
	// Whether the table of p_mark is unwritten since a reader took p_epoch.
	static bool mark_holds(const TableMark *p_mark, uint32_t p_epoch) {
		return p_mark && p_mark->epoch == p_epoch && (p_mark->table[TABLE_FLAGS_OFFSET] & WRITE_MARK);
	}
	// Whether the table of p_slot is unwritten since the slot read it.
	static bool holds(const Slot &p_slot) { return mark_holds(p_slot.mark, p_slot.mark_epoch); }
	// With a table on top (an instance's peer or script table): walks it and
	// the tables its metatables index, as lua_gettable would, reading each
	// raw. Leaves the table the key at p_key was found in and the value and
	// answers true, or pops the table and answers false. r_rememberable
	// turns false when a table on the way reports no new keys (is_watched)
	// or an __index function decides.
	static bool find_in_chain(lua_State *L, int p_key, bool &r_rememberable);
	// Keeps in r_slot the table at p_index, in which its member was found:
	// a registry reference, and the table's mark (p_mark when the caller
	// has it) set for this reader.
	static void keep_table(lua_State *L, int p_index, Slot &r_slot, TableMark *p_mark = nullptr);
	// After r_slot's table was read again: the mark set again, and the
	// epoch this reader now reads in.
	static void read_again(Slot &r_slot) {
		if (r_slot.mark)
			r_slot.mark_epoch = renew_mark(r_slot.mark);
	}
	// Drops what r_slot remembers.
	static void forget(lua_State *L, Slot &r_slot);
	// Whether the value at p_index is the watched tolua.setpeer, over the
	// setpeer tolua had when open() ran.
	static bool is_watched_setpeer(lua_State *L, int p_index) { return lua_tocfunction(L, p_index) == watched_setpeer; }
	// What calling the watched tolua.setpeer with the full userdata at
	// p_object and the table at p_peer does, without the two calls.
	static void set_peer(lua_State *L, int p_object, int p_peer);
	// Installs the watched functions in L: class.watched_newindex for the
	// class library, and the global rawset, setmetatable and tolua.setpeer.
	// Runs after tolua is open and before the class library loads.
	static void open(lua_State *L);
};

// The tables a memo read, by which it vouches for what it found there: each
// with its write mark and the mark's epoch when the memo was made. The
// memo keeps the tables in a table of its own (its environment), so their
// marks live as long as the memo does.
template <int N>
struct LuaMarkedTables {
	int count = 0;
	LuaOverrideWatch::TableMark *marks[N];
	uint32_t epochs[N];

	// Adds the table at p_index, kept in p_kept (an absolute index) at
	// p_first + its place. False where marks do not work or N are kept.
	bool keep(lua_State *L, int p_kept, int p_first, int p_index) {
		if (count == N)
			return false;
		LuaOverrideWatch::TableMark *mark = LuaOverrideWatch::table_mark(L, p_index);
		if (!mark)
			return false;
		marks[count] = mark;
		lua_pushvalue(L, p_index);
		lua_rawseti(L, p_kept, p_first + count);
		count++;
		return true;
	}
	// Once everything was read, with no script run since: the marks set,
	// vouching for what was read.
	void set_marks() {
		for (int i = 0; i < count; i++)
			epochs[i] = LuaOverrideWatch::renew_mark(marks[i]);
	}
	// Whether no key was written to any of the tables since.
	bool hold() const {
		for (int i = 0; i < count; i++) {
			if (!LuaOverrideWatch::mark_holds(marks[i], epochs[i]))
				return false;
		}
		return true;
	}
};

#endif
