#ifndef LUA_IAPI_FACTORY_H
#define LUA_IAPI_FACTORY_H

#include "types/iapi/iapi.h"
#include "types/table.h"

struct lua_State;

// Lets scripts add creatable object types. A type name registered here with
// a Lua function is registered with IAPI_Persist too, with instance_func as
// its create function; every object of that type that IAPI_Persist creates
// (by name, or when it loads one from the object database) is then the
// engine object the function returns for the type name and the creation
// parameters. The first factory constructed is the singleton; LuaManager
// holds it from its construction to its destruction.
class LuaIAPIFactory {
public:
	struct TypeData {
		lua_State *ls = nullptr; // main thread of the state the function lives in
		int slot = -2; // registry reference of the function; LUA_NOREF for none
		// How many of the two arguments (the type name, the parameters) the
		// function reads: the ones past it are not made for its calls.
		int arguments = 2;
	};

private:
	static LuaIAPIFactory *instance;

	Table<String, TypeData> type_info_table;

	// Clears the singleton when it is this factory.
	void release_singleton();

public:
	static LuaIAPIFactory *get_singleton() { return instance; }

	// Registers the Lua value at stack position p_func_index of L (a
	// script passes it by position; 0 stands for an absent one, which is
	// refused). A name registered before gets the new function; IAPI_Persist
	// keeps its first registration of the name and refuses later ones.
	void register_type(lua_State *L, String p_type, int p_func_index, bool p_singleton = false, const IAPI::MethodInfo &p_creation_params = IAPI::MethodInfo());

	// The create function of every Lua-defined type: calls the singleton's
	// function for p_type on the main thread of its state, under
	// "print_traceback". Null when the function fails or returns anything
	// but an engine object of the IAPI tree.
	static IAPIRef instance_func(const String &p_type, const Table<String, Variant> &p_params);

	// Drops the functions that live in p_state, which is closing; their
	// types then make no objects.
	void forget_state(lua_State *p_state);

	LuaIAPIFactory();
	~LuaIAPIFactory();
	LuaIAPIFactory(const LuaIAPIFactory &) = delete;
	LuaIAPIFactory &operator=(const LuaIAPIFactory &) = delete;
};

#endif
