#ifndef LUA_REGISTRY_KEYS_H
#define LUA_REGISTRY_KEYS_H

// The registry's negative integer keys the engine keeps per-state values
// at: an integer key is found without hashing. luaL_ref hands out positive
// keys, keeps its free list at 0 and answers LUA_REFNIL (-1) and LUA_NOREF
// (-2), which their holders read back as nil, so no reference ever lands on
// one of these.
enum LuaRegistryKey {
	// The default message handler as the globals table of a state last
	// held it, and that table (which keeps it, its address and its write
	// mark alive): lua/lua_values.cpp.
	KEPT_HANDLER_KEY = -3,
	KEPT_GLOBALS_KEY = -4,
	// A userdata whose finalizer forgets the kept handler when its state
	// closes, so that a later state at the same address never reads a
	// freed mark: lua/lua_values.cpp.
	STATE_SENTINEL_KEY = -5,
	// The handler's name as a Lua string, for the calls that read the
	// global now: lua/lua_values.cpp.
	DEFAULT_HANDLER_NAME_KEY = -6,
	// The objects of the direct-call slots, held weakly, and the strong
	// table their keys are taken from: lua/lua_slot.cpp.
	SLOT_OBJECTS_KEY = -7,
	SLOT_OBJECT_KEYS_KEY = -8,
	// What object pushes, detaches and releases read every time, kept
	// once found: lua/lua_object_boxes.cpp.
	KEPT_HELD_KEY = -9,
	KEPT_SETS_KEY = -10,
	KEPT_BORROWED_KEY = -11,
	KEPT_REFERENCE_BOXES_KEY = -12,
	KEPT_COLLECTOR_ENTRIES_KEY = -13,
	KEPT_PEERS_KEY = -14,
	KEPT_CACHE_NAME_KEY = -15,
	KEPT_OBJECT_METATABLE_KEY = -16,
	KEPT_STATIC_TYPES_KEY = -17,
	// tolua's cache of engine objects' userdata (the one of every class
	// derived from IObj), and the metatables of static type texts whose
	// class is one of those: lua/lua_object_boxes.cpp.
	KEPT_OBJECT_CACHE_KEY = -18,
	KEPT_OBJECT_CLASSES_KEY = -19,
	// The lent table every loan to an override reads at its push and its
	// end: lua/lua_lent_push.cpp.
	LENT_TABLE_KEY = -20,
	// The sets of views by owner, absent until a state records its first
	// view, so that detaching an owner in a state that never did stops at
	// one lookup: lua/lua_views.cpp.
	VIEW_SETS_KEY = -21,
};

#endif
