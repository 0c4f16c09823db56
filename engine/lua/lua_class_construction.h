#ifndef LUA_CLASS_CONSTRUCTION_H
#define LUA_CLASS_CONSTRUCTION_H

struct lua_State;

// The class library's `Class:new(...)` in one C call. A new instance walks
// many small steps of class.lua (allocation, the construction chain, the
// root's engine object, its peer and instance, then each level's __init__),
// each a Lua call; where every step the library would take is its own stock
// one, this function takes them itself, in the same order and with the same
// arguments, so the script sees the same instance, the same __init__ calls
// and the same errors. Anything else (a hook such as __parent_args__ or
// __init_parent__, a step replaced by the script, a class whose __index is
// not itself) is handed to the library's Lua `new`, which then does it all.
//
// Puts class.make_native_new into the class library table (made when
// missing): class.lua calls it once, after its stock steps exist, with them
// as its arguments, and takes the function it answers as BaseClass.new.
// Runs before the class library loads.
void lua_open_class_construction(lua_State *L);

#endif
