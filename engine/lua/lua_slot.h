#ifndef LUA_SLOT_H
#define LUA_SLOT_H

struct lua_State;

// A Lua value kept alive for engine code: a registry reference shared by
// every copy through one count cell. The slot keeps the main thread of the
// state it was made in, never a coroutine, which may be dead by the time
// engine code calls back.
// Invariant: a slot is empty exactly when lua_state is null; all non-empty
// copies hold the same ref, lua_state and count, and *count is the number of
// those copies alive. The registry entry goes with the last copy.
class LuaSlot {
	int ref = 0;
	lua_State *lua_state = nullptr;
	int *count = nullptr;
	// Whether the value is a slot of the script library (globals.lua), made
	// by its LuaSlot: only such a table has the direct call push_call reads.
	bool script_slot = false;

	void share(const LuaSlot &p_other);

public:
	// Takes a registry reference to the value at p_index of L's stack. When
	// the count cell cannot be allocated the slot stays empty.
	void set(lua_State *L, int p_index);
	void release();
	// Pushes the kept value onto the stack of the main thread. Only for a
	// slot that is not empty.
	void push() const;
	// Pushes what calling the kept value calls and the values that go before
	// the caller's arguments, and answers how many of those there are: for a
	// script slot with a direct call, its function and its object (or no
	// object), else the kept value itself. -1, with nothing
	// pushed, when the slot's object is gone and the call does nothing. Only
	// for a slot that is not empty, with room for three values on the stack.
	int push_call() const;
	bool is_valid() const { return lua_state != nullptr; }
	lua_State *get_lua_state() const { return lua_state; }

	LuaSlot() {}
	LuaSlot(lua_State *L, int p_index);
	LuaSlot(const LuaSlot &p_other);
	// Takes p_other's share, leaving it empty: a slot handed down a call
	// chain by value (a signal's binder to its thunk) costs no count.
	LuaSlot(LuaSlot &&p_other);
	LuaSlot &operator=(const LuaSlot &p_other);
	~LuaSlot();
};

#endif
