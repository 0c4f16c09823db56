#include "lua/lua_signal_handler.h"

#include "os/memory.h"
#include "types/script_detach.h"

LuaSignalHandler *(*LuaSignalHandler::create_func)() = nullptr;

// Ends every connection made through this handler, freeing their binders and
// their shares of the slots. A script may still hold a wrapper's handler.
LuaSignalHandler::~LuaSignalHandler() {
	script_detach(this);
	clear_connections();
}

LuaSignalHandlerOnDemand::operator LuaSignalHandler *() {
	if (!handler && LuaSignalHandler::create_func)
		handler = LuaSignalHandler::create_func();
	return handler;
}

void LuaSignalHandlerOnDemand::destroy() {
	if (handler)
		memdelete(handler);
	handler = nullptr;
}
