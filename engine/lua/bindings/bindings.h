#ifndef BINDINGS_H
#define BINDINGS_H

#include <lua.hpp>

// The binding package: makes the engine visible to a new Lua state, once,
// after the standard libraries are open and before any script runs. It opens
// the tolua runtime, registers every bound type name, registers the classes,
// constants and functions of the generated packages in their order (the
// globals table and the GUI and Zennavold modules), and completes the script
// environment. Returns 1 and leaves the stack as high as it found it.
int bindings_open(lua_State *L);

// The conventional loader entry of a Lua module; forwards to bindings_open.
int luaopen_bindings(lua_State *L);

#endif
