#include "lua/lua_slot.h"

#include <lua.hpp>

#include "lua/lua_manager.h"
#include "os/memory.h"

namespace {

bool is_script_slot(lua_State *L, int p_index) {
	if (!lua_istable(L, p_index) || !lua_getmetatable(L, p_index))
		return false;
	lua_getfield(L, LUA_GLOBALSINDEX, "LuaSlot");
	bool script_slot = lua_rawequal(L, -1, -2);
	lua_pop(L, 2);
	return script_slot;
}

} // namespace

void LuaSlot::share(const LuaSlot &p_other) {
	if (!p_other.lua_state)
		return;
	ref = p_other.ref;
	lua_state = p_other.lua_state;
	count = p_other.count;
	script_slot = p_other.script_slot;
	(*count)++;
}

void LuaSlot::set(lua_State *L, int p_index) {
	release();
	int *cell = memnew(int(1));
	if (!cell)
		return;
	lua_pushvalue(L, p_index);
	ref = luaL_ref(L, LUA_REGISTRYINDEX);
	count = cell;
	lua_state = LuaManager::get_main_state(L);
	script_slot = is_script_slot(L, p_index);
}

void LuaSlot::release() {
	if (!lua_state)
		return;
	if (--(*count) == 0) {
		luaL_unref(lua_state, LUA_REGISTRYINDEX, ref);
		memdelete(count);
	}
	lua_state = nullptr;
	count = nullptr;
	script_slot = false;
}

void LuaSlot::push() const {
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, ref);
}

int LuaSlot::push_call() const {
	// Where a script slot keeps its direct call (globals.lua).
	enum {
		DIRECT_FUNCTION = 1,
		DIRECT_OBJECT_BOX = 2,
	};
	lua_State *L = lua_state;
	push();
	if (!script_slot)
		return 0;
	lua_rawgeti(L, -1, DIRECT_FUNCTION);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1); // the slot itself is called
		return 0;
	}
	lua_rawgeti(L, -2, DIRECT_OBJECT_BOX);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1); // a function without an object
		lua_remove(L, -2);
		return 0;
	}
	lua_rawgeti(L, -1, 1);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 4);
		return -1;
	}
	lua_replace(L, -2);
	lua_remove(L, -3);
	return 1;
}

LuaSlot::LuaSlot(lua_State *L, int p_index) {
	set(L, p_index);
}

LuaSlot::LuaSlot(const LuaSlot &p_other) {
	share(p_other);
}

LuaSlot::LuaSlot(LuaSlot &&p_other) :
		ref(p_other.ref), lua_state(p_other.lua_state), count(p_other.count), script_slot(p_other.script_slot) {
	p_other.lua_state = nullptr;
	p_other.count = nullptr;
	p_other.script_slot = false;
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
