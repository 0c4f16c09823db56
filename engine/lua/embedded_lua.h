#ifndef EMBEDDED_LUA_H
#define EMBEDDED_LUA_H

// A Lua source that the program carries in its data. The text is exactly
// `length` bytes and is not followed by a zero byte; load it with
// luaL_loadbuffer and that length.
struct EmbeddedLua {
	const char *name; // the source's name in the tree, "lua/class.lua"
	const char *text;
	int length;
};

// The class library and the globals library, in the order every Lua state
// runs them. Their translation units are generated from engine/lua/*.lua at
// build time (cmake/embed_lua.cmake).
extern const EmbeddedLua embedded_class_lua;
extern const EmbeddedLua embedded_globals_lua;

#endif
