#include "lua/lua_slot.h"

#include <lua.hpp>

#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_registry_keys.h"
#include "lua/lua_slot_errors.h"
#include "lua/lua_values.h"
#include "os/memory.h"
#include "types/error_macros.h"

namespace {

bool is_script_slot(lua_State *L, int p_index) {
	if (!lua_istable(L, p_index) || !lua_getmetatable(L, p_index))
		return false;
	lua_getfield(L, LUA_GLOBALSINDEX, "LuaSlot");
	bool script_slot = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return script_slot;
}

// The objects of a state's direct-call slots sit side by side in one table
// of weak values, so a call reads its object where the calls before it read
// theirs rather than in a box of its own. Their keys come from a second,
// strong table through luaL_ref: a key stays taken while its slot lives,
// also after the collector has cleared its object (luaL_ref on the weak
// table itself would hand out such a key again).

// Pushes the registry's table at p_key, made on first use with weak values
// when p_weak.
void push_state_table(lua_State *L, int p_key, bool p_weak) {
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_key);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	if (p_weak)
		lua_new_weak_table(L, "v");
	else
		lua_newtable(L);
	lua_pushvalue(L, -1);
	lua_rawseti(L, LUA_REGISTRYINDEX, p_key);
}

// Takes a key for the value on top (popped) and keeps it there.
int keep_slot_object(lua_State *L) {
	push_state_table(L, SLOT_OBJECT_KEYS_KEY, false);
	lua_pushboolean(L, 1);
	int key = luaL_ref(L, -2);
	lua_pop(L, 1);
	push_state_table(L, SLOT_OBJECTS_KEY, true);
	lua_insert(L, -2);
	lua_rawseti(L, -2, key);
	lua_pop(L, 1);
	return key;
}

// The object goes before its key is given back: the next slot may take it.
void forget_slot_object(lua_State *L, int p_key) {
	push_state_table(L, SLOT_OBJECTS_KEY, true);
	lua_pushnil(L);
	lua_rawseti(L, -2, p_key);
	lua_pop(L, 1);
	push_state_table(L, SLOT_OBJECT_KEYS_KEY, false);
	luaL_unref(L, -1, p_key);
	lua_pop(L, 1);
}

} // namespace

void LuaSlot::share(const LuaSlot &p_other) {
	if (!p_other.lua_state)
		return;
	lua_state = p_other.lua_state;
	count = p_other.count;
	refs = p_other.refs;
	(*count)++;
}

// Where a script slot keeps its direct call (globals.lua).
void LuaSlot::keep_direct_call(lua_State *L, int p_index) {
	enum {
		DIRECT_FUNCTION = 1,
		DIRECT_OBJECT_BOX = 2,
	};
	if (!is_script_slot(L, p_index))
		return;
	lua_rawgeti(L, p_index, DIRECT_FUNCTION);
	lua_rawgeti(L, p_index, DIRECT_OBJECT_BOX);
	// Without a function, or with a box a script has rewritten into
	// something no object can be read from, the slot itself is called.
	if (lua_isnil(L, -2) || !(lua_isnil(L, -1) || lua_istable(L, -1))) {
		lua_pop(L, 2);
		return;
	}
	if (!lua_isnil(L, -1)) {
		lua_rawgeti(L, -1, 1);
		refs.object = keep_slot_object(L); // nil when the object is already gone
	}
	lua_pop(L, 1);
	refs.function = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaSlot::set(lua_State *L, int p_index) {
	release();
	int *cell = memnew(int(1));
	if (!cell)
		return;
	p_index = lua_absolute_index(L, p_index);
	count = cell;
	lua_pushvalue(L, p_index);
	refs.value = luaL_ref(L, LUA_REGISTRYINDEX);
	keep_direct_call(L, p_index);
	lua_state = LuaManager::get_main_state(L);
}

void LuaSlot::release() {
	if (!lua_state)
		return;
	if (--*count == 0) {
		luaL_unref(lua_state, LUA_REGISTRYINDEX, refs.value);
		luaL_unref(lua_state, LUA_REGISTRYINDEX, refs.function);
		if (refs.object != LUA_NOREF)
			forget_slot_object(lua_state, refs.object);
		memdelete(count);
	}
	lua_state = nullptr;
	count = nullptr;
	refs = Refs();
}

void LuaSlot::push() const {
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, refs.value);
}

int LuaSlot::push_call() const {
	lua_State *L = lua_state;
	if (refs.function == LUA_NOREF) {
		push();
		return 0;
	}
	if (refs.object == LUA_NOREF) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, refs.function);
		return 0;
	}
	// A script can reach the registry through the debug library: a table
	// it replaced there holds no object of ours, so the call is skipped as
	// for a collected object rather than read from a non-table.
	lua_rawgeti(L, LUA_REGISTRYINDEX, SLOT_OBJECTS_KEY);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return -1;
	}
	lua_rawgeti(L, -1, refs.object);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 2);
		return -1;
	}
	lua_rawgeti(L, LUA_REGISTRYINDEX, refs.function);
	lua_replace(L, -3); // where the objects table was, below the object
	return 1;
}

LuaSlot::LuaSlot(lua_State *L, int p_index) {
	set(L, p_index);
}

LuaSlot::LuaSlot(const LuaSlot &p_other) {
	share(p_other);
}

LuaSlot::LuaSlot(LuaSlot &&p_other) :
		lua_state(p_other.lua_state), count(p_other.count), refs(p_other.refs) {
	p_other.lua_state = nullptr;
	p_other.count = nullptr;
	p_other.refs = Refs();
}

LuaSlot &LuaSlot::operator=(const LuaSlot &p_other) {
	// Shared first: releasing may free the cell p_other reads, when p_other
	// lives in something this slot's release destroys.
	LuaSlot copy(p_other);
	release();
	share(copy);
	return *this;
}

LuaSlot::~LuaSlot() {
	release();
}

/* Calls */

LuaSlot::Call::Call(const LuaSlot &p_slot, int p_arguments) :
		L(p_slot.lua_state), top(lua_gettop(L)) {
	// The message handler, the slot's call and the arguments.
	if (!has_room(top + p_arguments + 4))
		ERR_FAIL_COND(!lua_checkstack(L, p_arguments + 4));
	error_waits = lua_slot_error_can_wait(L);
	if (!error_waits)
		push_handler();
	leading = p_slot.push_call();
}

// Engine code runs on the main thread either with no function running or
// inside a C function (a binding, a hook, a finalizer, resume), and Lua
// gives each of those LUA_MINSTACK slots above its base: a height within
// that needs no check.
bool LuaSlot::Call::has_room(int p_height) {
	return p_height <= LUA_MINSTACK;
}

// The global as lua_getglobal reads it now. It is read at every call
// rather than kept until the globals table is next written: slots often
// write globals, so a kept handler would be read again almost every time.
// It goes first, so it sits just above where the stack was.
void LuaSlot::Call::push_handler() {
	bool held = lua_push_default_handler_now(L);
	handler = held || !lua_isnil(L, -1) ? top + 1 : 0;
}

void LuaSlot::Call::run(int p_arguments) {
	if (lua_pcall(L, leading + p_arguments, 0, handler) != 0 && error_waits)
		lua_slot_error_wait(L);
}
