#include "lua/lua_signal_handler.h"

LuaSignalHandler *(*LuaSignalHandler::create_func)() = nullptr;

// Ends every connection made through this handler, freeing their binders and
// their shares of the slots.
LuaSignalHandler::~LuaSignalHandler() {
	clear_connections();
}
