#ifndef LUA_SLOT_BATCH_H
#define LUA_SLOT_BATCH_H

#include "scene/main/node_phase_scripts.h"

// The script layer's part in the frame phases: it knows a process
// connection the signal handler made for a slot with a direct call, and
// calls such slots one after another on their main thread, as the slot
// thunk would call each. The table of the slots' objects, the same for
// every call of a batch, is read once, at its first call; a call then
// pushes the message handler (print_traceback as the call finds it, since
// a slot may replace it), the function, its object and the two arguments.
// A batch takes calls only where every slot error is printed rather than
// kept for a script call (lua/lua_slot_errors.h), and only of the state
// its first call was on: the phase calls any other slot through its node's
// signal, which reads the handler and the wait at each call.
class LuaSlotBatch : public NodePhaseScripts {
public:
	Slot find_slot(const Method2<Uint32, float> &p_sole) const override;
	bool call(Batch &r_batch, const Slot &p_slot, Uint32 p_flag, float p_step) const override;
	void end(Batch &r_batch) const override;

	// The one instance, for NodePhaseScripts::installed.
	static const LuaSlotBatch *get();
};

#endif
