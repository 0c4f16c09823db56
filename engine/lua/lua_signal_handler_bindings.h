#ifndef LUA_SIGNAL_HANDLER_BINDINGS_H
#define LUA_SIGNAL_HANDLER_BINDINGS_H

#include <lua.hpp>

// The hand-written entries of the script class LuaSignalHandler.

// LuaSignalHandler:create() -> a new handler made by create_func, which Lua
// owns and collects; nil when create_func is not set (reported) or makes none.
int lua_signal_handler_create(lua_State *L);

// handler:connect_signal(signal, type_name, slot) -> the connection id, or -1.
// signal must be the userdata of a signal whose tolua type is type_name: any
// other value (another object, a light userdata, nil) is refused with a
// report before the handler sees it. slot is any value; the connection keeps
// it in the registry.
int lua_signal_handler_connect_signal(lua_State *L);

#endif
