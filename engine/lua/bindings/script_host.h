#ifndef BINDINGS_SCRIPT_HOST_H
#define BINDINGS_SCRIPT_HOST_H

#include <lua.hpp>

// Hand-written entries of the script host package (script_host.pkg).

// manager:load_file(path, error_text) -> 0 and the compiled chunk, or the
// Error code and the message (ERR_FILE_CANT_OPEN, ERR_FILE_UNRECOGNIZED).
// The results depend on what the Lua loader left on the stack.
int lua_manager_load_file(lua_State *L);

// manager:load_buffer(bytes, chunk_name, error_text) -> 0 and the compiled
// chunk, or the Lua load status and the message. bytes: a DVector<Uint8>.
int lua_manager_load_buffer(lua_State *L);

// manager:load_args(count, values) sets the global "arg" of the calling
// state as LuaManager::load_args does: values is a table of strings, of
// which the first count (clamped to 0 and the table's length) become arg[-1],
// arg[0], ... A value that is not a string raises the argument error.
int lua_manager_load_args(lua_State *L);

// LuaSignalHandler:create() -> a new handler made by create_func, which Lua
// owns and collects; nil when create_func is not set (reported) or makes none.
int lua_signal_handler_create(lua_State *L);

// handler:connect_signal(signal, type_name, slot) -> the connection id, or -1.
// signal must be the userdata of a signal whose tolua type is type_name: any
// other value (another object, a light userdata, nil) is refused with a
// report before the handler sees it. slot is any value; the connection keeps
// it in the registry.
int lua_signal_handler_connect_signal(lua_State *L);

// handler:clear_connections() ends every connection made through the handler.
// A handler already deleted has none left (its destructor ended them), so
// clearing it does nothing: when a state closes, Lua collects the handlers
// it owns and the script objects using them in no set order, and an
// object's finalizer may clear a handler collected before it.
int lua_signal_handler_clear_connections(lua_State *L);

#endif
