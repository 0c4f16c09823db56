#include "lua/lua_slot.h"

#include <lua.hpp>

#include "lua/lua_manager.h"
#include "lua/lua_object_boxes.h"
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
	lua_state = p_other.lua_state;
	shared = p_other.shared;
	shared->count++;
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
	if (lua_isnil(L, -1)) {
		lua_pop(L, 1); // the slot itself is called
		return;
	}
	shared->function_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_rawgeti(L, p_index, DIRECT_OBJECT_BOX);
	if (lua_isnil(L, -1))
		lua_pop(L, 1); // a function without an object
	else
		shared->object_box_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaSlot::set(lua_State *L, int p_index) {
	release();
	Shared *cell = memnew(Shared);
	if (!cell)
		return;
	p_index = lua_absolute_index(L, p_index);
	shared = cell;
	lua_pushvalue(L, p_index);
	shared->ref = luaL_ref(L, LUA_REGISTRYINDEX);
	keep_direct_call(L, p_index);
	lua_state = LuaManager::get_main_state(L);
}

void LuaSlot::release() {
	if (!lua_state)
		return;
	if (--shared->count == 0) {
		luaL_unref(lua_state, LUA_REGISTRYINDEX, shared->ref);
		luaL_unref(lua_state, LUA_REGISTRYINDEX, shared->function_ref);
		luaL_unref(lua_state, LUA_REGISTRYINDEX, shared->object_box_ref);
		memdelete(shared);
	}
	lua_state = nullptr;
	shared = nullptr;
}

void LuaSlot::push() const {
	lua_rawgeti(lua_state, LUA_REGISTRYINDEX, shared->ref);
}

int LuaSlot::push_call() const {
	lua_State *L = lua_state;
	if (shared->function_ref == LUA_NOREF) {
		push();
		return 0;
	}
	lua_rawgeti(L, LUA_REGISTRYINDEX, shared->function_ref);
	if (shared->object_box_ref == LUA_NOREF)
		return 0;
	lua_rawgeti(L, LUA_REGISTRYINDEX, shared->object_box_ref);
	lua_rawgeti(L, -1, 1);
	if (lua_isnil(L, -1)) {
		lua_pop(L, 3);
		return -1;
	}
	lua_remove(L, -2);
	return 1;
}

LuaSlot::LuaSlot(lua_State *L, int p_index) {
	set(L, p_index);
}

LuaSlot::LuaSlot(const LuaSlot &p_other) {
	share(p_other);
}

LuaSlot::LuaSlot(LuaSlot &&p_other) :
		lua_state(p_other.lua_state), shared(p_other.shared) {
	p_other.lua_state = nullptr;
	p_other.shared = nullptr;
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
