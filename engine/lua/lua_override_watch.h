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
// So the counter moves whenever a script adds a key to a peer or a script
// class (assigning over nil, which is how Lua reaches __newindex), uses
// rawset on any table, gives a table another metatable or an object another
// peer, and whenever an object is given another instance. What it does not
// see is a key that already holds a value being replaced or set to nil;
// the cache therefore remembers the table the method was found in and reads
// it there again on every call (see ToluaBase).
//
// Not watched, and so not seen by an object that already answered: a
// function put into an engine class table (the generated bindings' own
// tables, which hold the engine's functions), a script class's own
// __newindex or __index replaced in place, and the debug library's
// setmetatable and setfenv. Tables without the watched __newindex (a peer
// set by hand to a table with no class, a class with its own __newindex)
// are never remembered: lookups through them are made afresh on each call.
//
// One counter serves every Lua state of the process: a change in one only
// makes the others look again.
class LuaOverrideWatch {
	static std::atomic<uint64_t> generation;

	static int watched_newindex(lua_State *L);
	static int watched_rawset(lua_State *L);
	static int watched_setmetatable(lua_State *L);
	static int watched_setpeer(lua_State *L);
	static void replace_function(lua_State *L, int p_table, const char *p_name, lua_CFunction p_function, bool p_keep_original);

public:
	// What one wrapped virtual method of one object remembers.
	struct Slot {
		uint64_t generation = 0; // 0: nothing remembered
		// Registry reference to the table the Lua method was found in, or
		// LUA_NOREF when the object has no Lua method of that name.
		int table_ref = LUA_NOREF;
		int name_ref = LUA_NOREF; // the method's name, while table_ref is held
	};

	static uint64_t current() { return generation.load(std::memory_order_relaxed); }
	static void changed() { generation.fetch_add(1, std::memory_order_relaxed); }
	// Whether the table at p_index reports new keys here (through its
	// metatable's __newindex).
	static bool is_watched(lua_State *L, int p_index);
	// Installs the watched functions in L: class.watched_newindex for the
	// class library, and the global rawset, setmetatable and tolua.setpeer.
	// Runs after tolua is open and before the class library loads.
	static void open(lua_State *L);
};

#endif
