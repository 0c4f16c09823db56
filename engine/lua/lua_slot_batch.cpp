// Script slots of a frame phase, called in a row.
#include "lua/lua_slot_batch.h"

#include <lua.hpp>

#include "lua/lua_registry_keys.h"
#include "lua/lua_signal_handler_tessary.h"
#include "lua/lua_slot_errors.h"
#include "lua/lua_values.h"

namespace {

// A prepared batch's stack above its mark, where the stack was before it:
// the objects table. A call pushes its handler and up to four values.
enum {
	OBJECTS = 1,
	PREPARED = 1,
	CALL_HEIGHT = 5,
	TAKES_NO_CALLS = -1, // the mark of a batch whose calls go through the signals
};

// A table whose objects a script replaced through the debug library holds
// no object of ours: an empty one stands in, so every call with an object
// is skipped as for a collected object.
void prepare(NodePhaseScripts::Batch &r_batch, lua_State *L) {
	r_batch.state = L;
	r_batch.mark = TAKES_NO_CALLS;
	if (!lua_slot_errors_are_printed(L) || !lua_checkstack(L, PREPARED + CALL_HEIGHT))
		return;
	r_batch.mark = lua_gettop(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, SLOT_OBJECTS_KEY);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_newtable(L);
	}
}

} // namespace

NodePhaseScripts::Slot LuaSlotBatch::find_slot(const Method2<Uint32, float> &p_sole) const {
	const LuaSlot *slot = LuaSignalHandler__tessary::get_slot(p_sole);
	Slot found;
	if (!slot || !slot->is_valid() || slot->get_direct_function() == LUA_NOREF)
		return found;
	found.state = slot->get_lua_state();
	found.function = slot->get_direct_function();
	found.object = slot->get_direct_object();
	return found;
}

// The arguments cross as the slot thunk pushes them: numbers. Each call
// reads the handler, as each emission of the node's signal would: a slot
// may have replaced it. A nil handler fails as an error handler, and the
// error, printed in neither case, is dropped either way.
bool LuaSlotBatch::call(Batch &r_batch, const Slot &p_slot, Uint32 p_flag, float p_step) const {
	lua_State *L = static_cast<lua_State *>(p_slot.state);
	if (!r_batch.state)
		prepare(r_batch, L);
	if (r_batch.state != L || r_batch.mark == TAKES_NO_CALLS)
		return false;
	int prepared = r_batch.mark + PREPARED;
	lua_push_default_handler_now(L);
	lua_rawgeti(L, LUA_REGISTRYINDEX, p_slot.function);
	int arguments = 2;
	if (p_slot.object != LUA_NOREF) {
		lua_rawgeti(L, r_batch.mark + OBJECTS, p_slot.object);
		if (lua_isnil(L, -1)) { // the object is gone: the call does nothing
			lua_settop(L, prepared);
			return true;
		}
		arguments++;
	}
	lua_pushnumber(L, (lua_Number)p_flag);
	lua_pushnumber(L, (lua_Number)p_step);
	lua_pcall(L, arguments, 0, prepared + 1);
	lua_settop(L, prepared); // the handler, and what it answered
	return true;
}

void LuaSlotBatch::end(Batch &r_batch) const {
	if (r_batch.mark != TAKES_NO_CALLS)
		lua_settop(static_cast<lua_State *>(r_batch.state), r_batch.mark);
}

const LuaSlotBatch *LuaSlotBatch::get() {
	static const LuaSlotBatch batch;
	return &batch;
}
