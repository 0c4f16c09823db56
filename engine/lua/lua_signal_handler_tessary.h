#ifndef LUA_SIGNAL_HANDLER_TESSARY_H
#define LUA_SIGNAL_HANDLER_TESSARY_H

#include "lua/lua_signal_handler.h"
#include "lua/lua_slot.h"

class SignalBase;

// The signal handler of the engine: it knows the signal types scripts can
// connect by their tolua type names. A connection is a Method of the
// signal's own type bound to the slot, whose inner Method calls the
// call_lua_slot thunk of the signature on this handler.
class LuaSignalHandler__tessary : public LuaSignalHandler {
public:
	// -1 with a report for a type name it does not know, a null signal, an
	// empty slot or an address where no live signal of that type is. A Lua connection is never refused as a duplicate.
	int connect_signal(void *p_signal, String p_type, const LuaSlot &p_slot) override;

	// The signal at p_signal seen as a SignalBase, when p_type is one of the
	// connectable signal types and a live signal of that type is there; null
	// otherwise.
	static SignalBase *get_signal_base(void *p_signal, const String &p_type);

	// The slot thunks, one per signature: pushes the slot object and the
	// arguments converted for Lua onto the slot's own thread and calls the
	// slot protected. An error waits for the script call that emitted the
	// signal when there is one (lua/lua_slot_errors.h) and is printed by
	// print_traceback otherwise; results are dropped. The stack is left as
	// high as it was.
	template <class... A>
	void call_lua_slot(A... p_args, const LuaSlot &p_slot);

	// The slot p_method calls when it is a Method a handler of this type
	// connected, else null. Instantiated for the process signal's Methods.
	template <class... A>
	static const LuaSlot *get_slot(const MethodT<A...> &p_method);
};

// The create function of LuaSignalHandler: a new handler from the static
// pool; null when the pool has no block.
LuaSignalHandler *create_lua_signal_handler();

#endif
