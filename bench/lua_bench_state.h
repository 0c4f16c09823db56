// What the script benchmarks share: a Lua state as a game script has it, and
// the pieces their hand-written peers are built from (a C function bound to
// one object, a plain metatable of methods).

#ifndef LUA_BENCH_STATE_H
#define LUA_BENCH_STATE_H

#include <lua.hpp>

#include <cstdio>
#include <initializer_list>

#include "lua/bindings/bindings.h"

// A fresh state with the standard libraries and the engine's bindings.
inline lua_State *bench_lua_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	return L;
}

// Runs p_code. An error is printed and the benchmark goes on, so a broken
// loop shows in the output instead of ending the whole program.
inline void bench_run_lua(lua_State *L, const char *p_code) {
	if (luaL_loadstring(L, p_code) || lua_pcall(L, 0, 0, 0)) {
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, 1);
	}
}

// Sets the global p_name to the number p_value.
inline void bench_set_number(lua_State *L, const char *p_name, double p_value) {
	lua_pushnumber(L, p_value);
	lua_setglobal(L, p_name);
}

// Calls the script's global function p_name with the value on top of the
// stack as its one argument, printing an error it raises.
inline void bench_call_with_top(lua_State *L, const char *p_name) {
	lua_getglobal(L, p_name);
	lua_insert(L, -2);
	if (lua_pcall(L, 1, 0, 0)) {
		fprintf(stderr, "%s: %s\n", p_name, lua_tostring(L, -1));
		lua_pop(L, 1);
	}
}
inline void bench_call(lua_State *L, const char *p_name, double p_number) {
	lua_pushnumber(L, p_number);
	bench_call_with_top(L, p_name);
}
inline void bench_call(lua_State *L, const char *p_name, const char *p_text) {
	lua_pushstring(L, p_text);
	bench_call_with_top(L, p_name);
}

// Sets the global p_name to p_function with p_object as its one upvalue.
inline void bench_register_closure(lua_State *L, const char *p_name, lua_CFunction p_function, void *p_object) {
	lua_pushlightuserdata(L, p_object);
	lua_pushcclosure(L, p_function, 1);
	lua_setglobal(L, p_name);
}

// Makes the metatable p_type whose __index is a table of p_methods.
inline void bench_plain_type(lua_State *L, const char *p_type, std::initializer_list<luaL_Reg> p_methods) {
	luaL_newmetatable(L, p_type);
	lua_newtable(L);
	for (const luaL_Reg &method : p_methods) {
		lua_pushcfunction(L, method.func);
		lua_setfield(L, -2, method.name);
	}
	lua_setfield(L, -2, "__index");
	lua_pop(L, 1);
}

// Pushes a userdata holding p_pointer under the metatable p_type.
inline void bench_push_plain(lua_State *L, void *p_pointer, const char *p_type) {
	*static_cast<void **>(lua_newuserdata(L, sizeof(void *))) = p_pointer;
	luaL_getmetatable(L, p_type);
	lua_setmetatable(L, -2);
}

#endif
