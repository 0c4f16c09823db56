#include "lua/lua_slot.h"

#include <lua.hpp>

#include "lua/lua_manager.h"
#include "os/memory.h"

void LuaSlot::share(const LuaSlot &p_other) {
	if (!p_other.lua_state)
		return;
	ref = p_other.ref;
	lua_state = p_other.lua_state;
	count = p_other.count;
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
}

void LuaSlot::push() const {
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, ref);
}

LuaSlot::LuaSlot(lua_State *L, int p_index) {
	set(L, p_index);
}

LuaSlot::LuaSlot(const LuaSlot &p_other) {
	share(p_other);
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
