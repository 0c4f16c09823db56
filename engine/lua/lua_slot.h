#ifndef LUA_SLOT_H
#define LUA_SLOT_H

#include <lua.hpp>

// A Lua value kept alive for engine code: registry references shared by
// every copy through one cell. The slot keeps the main thread of the state
// it was made in, never a coroutine, which may be dead by the time engine
// code calls back.
// Invariant: a slot is empty exactly when lua_state is null; all non-empty
// copies hold the same lua_state and cell, and the cell's count is the
// number of those copies alive. The registry entries go with the last copy.
class LuaSlot {
	// For a slot of the script library (globals.lua, made by its LuaSlot)
	// with a direct call, that call's function and object box, read once:
	// such slots never change after they are made.
	struct Shared {
		int count = 1;
		int ref = LUA_NOREF; // the kept value
		int function_ref = LUA_NOREF; // the direct call's function, if any
		int object_box_ref = LUA_NOREF; // its object's weak box, if any
	};

	lua_State *lua_state = nullptr;
	Shared *shared = nullptr;

	void share(const LuaSlot &p_other);
	void keep_direct_call(lua_State *L, int p_index);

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
	// Takes p_other's share, leaving it empty: a moved slot costs no count.
	LuaSlot(LuaSlot &&p_other);
	LuaSlot &operator=(const LuaSlot &p_other);
	~LuaSlot();
};

#endif
