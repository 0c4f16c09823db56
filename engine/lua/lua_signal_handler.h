#ifndef LUA_SIGNAL_HANDLER_H
#define LUA_SIGNAL_HANDLER_H

#include "types/signals/signal_target.h"
#include "types/string/ustring.h"

class LuaSlot;

// Turns a script's connect request into a typed engine connection. Every
// connection it makes is registered with it as the target, so clearing or
// destroying the handler ends them all.
class LuaSignalHandler : public SignalTarget {
public:
	// Every handler in the system is made through this; the binding package
	// sets it before the embedded Lua libraries run.
	static LuaSignalHandler *(*create_func)();

	// Connects the signal at p_signal, of type name p_type, to the Lua value
	// p_slot holds; the connection id, or -1.
	virtual int connect_signal(void *p_signal, String p_type, const LuaSlot &p_slot) = 0;
	virtual ~LuaSignalHandler();
};

#endif
