#ifndef LUA_SLOT_H
#define LUA_SLOT_H

#include <lua.hpp>

// A Lua value kept alive for engine code: registry references shared by
// every copy, which count themselves in one cell. The slot keeps the main
// thread of the state it was made in, never a coroutine, which may be dead
// by the time engine code calls back.
// Invariant: a slot is empty exactly when lua_state is null; all non-empty
// copies hold the same lua_state, count and refs, and the count is the
// number of those copies alive. The references go with the last copy.
class LuaSlot {
	// The references: the kept value and, for a slot of the script library
	// (globals.lua, made by its LuaSlot) with a direct call, that call's
	// function and object, read once: such slots never change after they
	// are made. The object is held weakly, among the state's slot objects
	// (lua_slot.cpp), as the script slot's own box holds it. Each copy holds
	// them itself, so a call reads them beside the slot rather than from the
	// shared cell.
	struct Refs {
		int value = LUA_NOREF; // the kept value, in the registry
		int function = LUA_NOREF; // the direct call's function, in the registry
		int object = LUA_NOREF; // its object's key among the slot objects, if any
	};

	lua_State *lua_state = nullptr;
	int *count = nullptr;
	Refs refs;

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
	// The direct call's function, in the registry, and its object's key
	// among the state's slot objects (SLOT_OBJECTS_KEY), for a caller that
	// calls many slots in a row: LUA_NOREF for a slot called as itself, and
	// for one whose call has no object.
	int get_direct_function() const { return refs.function; }
	int get_direct_object() const { return refs.object; }
	bool is_valid() const { return lua_state != nullptr; }
	lua_State *get_lua_state() const { return lua_state; }

	class Call;

	LuaSlot() {}
	LuaSlot(lua_State *L, int p_index);
	LuaSlot(const LuaSlot &p_other);
	// Takes p_other's share, leaving it empty: a moved slot costs no count.
	LuaSlot(LuaSlot &&p_other);
	LuaSlot &operator=(const LuaSlot &p_other);
	~LuaSlot();
};

// One call of a slot from engine code, on the slot's main thread, as a
// scope: made, it has pushed what the call calls; the caller pushes the
// arguments and runs it; gone, it has put the stack top back where it
// found it, also when the call did not run or a script error unwound.
// An error waits for the script call that emitted the signal when there
// is one (lua/lua_slot_errors.h) and is printed by print_traceback, the
// global as it is at that moment, otherwise; results are dropped.
class LuaSlot::Call {
	lua_State *L;
	int top; // where the stack was at the start, put back at the end
	int handler = 0; // the message handler's stack index; 0: none
	int leading = -1; // values pushed before the arguments; -1: nothing to call
	bool error_waits = false; // an error goes to the emitting script call

	static bool has_room(int p_height);
	void push_handler();

public:
	// With room for p_arguments more values: for a slot that is not empty.
	Call(const LuaSlot &p_slot, int p_arguments);
	~Call() { lua_settop(L, top); }
	Call(const Call &) = delete;
	Call &operator=(const Call &) = delete;

	// False when the slot's object is gone (or no stack could be had): the
	// call does nothing.
	bool is_ready() const { return leading >= 0; }
	lua_State *get_lua_state() const { return L; }
	// Calls the slot protected, with the p_arguments values pushed since.
	void run(int p_arguments);
};

#endif
