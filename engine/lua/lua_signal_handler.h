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

// A script-override wrapper's own handler, made when a script first reads
// it: most script objects never connect a signal, and the destruction of
// every handler made detaches it in each Lua state. Reads as the handler
// (null when none could be made), which is how the wrapper's read-only
// variable `_signal_handler` hands it to Lua.
class LuaSignalHandlerOnDemand {
	LuaSignalHandler *handler = nullptr;

public:
	operator LuaSignalHandler *();
	// The handler if one was made; makes none.
	LuaSignalHandler *made() const { return handler; }
	// Destroys the handler made, ending its connections.
	void destroy();

	LuaSignalHandlerOnDemand() = default;
	LuaSignalHandlerOnDemand(const LuaSignalHandlerOnDemand &) = delete;
	LuaSignalHandlerOnDemand &operator=(const LuaSignalHandlerOnDemand &) = delete;
	~LuaSignalHandlerOnDemand() { destroy(); }
};

#endif
