#ifndef LUA_MANAGER_BINDINGS_H
#define LUA_MANAGER_BINDINGS_H

#include <lua.hpp>

// The hand-written entries of the script class LuaManager; their results
// depend on what the Lua loader left on the stack.

// manager:load_file(path, error_text) -> 0 and the compiled chunk, or the
// Error code and the message (ERR_FILE_CANT_OPEN, ERR_FILE_UNRECOGNIZED).
int lua_manager_load_file(lua_State *L);

// manager:load_buffer(bytes, chunk_name, error_text) -> 0 and the compiled
// chunk, or the Lua load status and the message. bytes: a DVector<Uint8>.
int lua_manager_load_buffer(lua_State *L);

#endif
