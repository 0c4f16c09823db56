// The class library's `new` done in one C call.

#include "lua/lua_class_construction.h"

#include <lua.hpp>

#include "lua/lua_object_boxes.h"
#include "lua/lua_override_watch.h"

namespace {

// The upvalues of the native `new`: what class.lua hands to
// class.make_native_new, in its order, then the names the steps read.
enum Upvalue {
	LUA_NEW = 1, // the library's own `new`, which takes every other case
	HANDLER_ON_CONNECT, // the library's table of instances waiting for a handler
	BASE_CLASS,
	LIBRARY, // the class table
	STOCK_NEW_INSTANCE,
	STOCK_ALLOC_INSTANCE,
	STOCK_CONSTRUCT_INSTANCE,
	STOCK_INIT_OBJECT,
	STOCK_INIT_PARENT,
	STOCK_ALLOC_TOLUA_BASE,
	STOCK_SETMETATABLE,
	STOCK_SETPEER,
	RUN_INIT, // the library's call of an __init__, whose line its errors name
	GIVEN_COUNT = RUN_INIT,
	// Names, made Lua strings once: every construction reads a score of keys.
	NAME_NEW_INSTANCE,
	NAME_ALLOC_INSTANCE,
	NAME_CONSTRUCT_INSTANCE,
	NAME_INIT_OBJECT,
	NAME_INIT_PARENT,
	NAME_PARENT_ARGS,
	NAME_INDEX,
	NAME_METATABLE,
	NAME_ALLOC,
	NAME_TOLUA_BASE,
	NAME_GETTERS,
	NAME_SIGNAL_HANDLER,
	NAME_ALLOC_TOLUA_BASE,
	NAME_SETMETATABLE,
	NAME_TOLUA,
	NAME_SETPEER,
	NAME_SET_INSTANCE,
	NAME_INIT,
	NAME_HANDLER_CLASS,
	NAME_CREATE,
	UPVALUE_COUNT = NAME_CREATE,
};

// In the order of the Upvalue names above.
const char *const NAMES[] = { "new_instance", "__alloc_instance", "__construct_instance", "init_object", "__init_parent__",
	"__parent_args__", "__index", "__metatable", "__alloc__", ".tolua_base", ".get", "_signal_handler", "alloc_tolua_base", "setmetatable", "tolua", "setpeer", "tolua__set_instance", "__init__", "LuaSignalHandler",
	"create" };
static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == UPVALUE_COUNT - GIVEN_COUNT, "one name per name upvalue");

// Longer class chains are constructed by the library.
const int MAX_LEVELS = 32;
// Values the construction keeps on the stack besides its levels and arguments.
const int WORKING_SLOTS = 24;

// The stack of one construction: the class at 1, its arguments above it,
// then what the checks read, all by absolute index.
struct Construction {
	int argument_count = 0;
	int first_level = 0; // the classes from the instance's own to the root's
	int level_count = 0;
	int alloc = 0; // the class's __alloc__
	int engine_class = 0; // its .tolua_base
	bool waits_for_handler = false; // a wrapper instance: its handler comes at its first connection
	int handler_class = 0; // else LuaSignalHandler and its create
	int handler_create = 0;
};

void push_upvalue(lua_State *L, int p_upvalue) {
	lua_pushvalue(L, lua_upvalueindex(p_upvalue));
}

// Pushes p_table[name], raw.
void rawget_name(lua_State *L, int p_table, int p_name) {
	p_table = lua_absolute_index(L, p_table);
	push_upvalue(L, p_name);
	lua_rawget(L, p_table);
}

// Pushes p_table[name] as Lua reads it.
void get_name(lua_State *L, int p_table, int p_name) {
	p_table = lua_absolute_index(L, p_table);
	push_upvalue(L, p_name);
	lua_gettable(L, p_table);
}

// Whether the value on top is the upvalue p_stock; pops it.
bool pop_is(lua_State *L, int p_stock) {
	bool same = lua_rawequal(L, -1, lua_upvalueindex(p_stock));
	lua_pop(L, 1);
	return same;
}

bool raw_field_is(lua_State *L, int p_table, int p_name, int p_stock) {
	rawget_name(L, p_table, p_name);
	return pop_is(L, p_stock);
}

bool raw_field_is_nil(lua_State *L, int p_table, int p_name) {
	rawget_name(L, p_table, p_name);
	bool nil = lua_isnil(L, -1);
	lua_pop(L, 1);
	return nil;
}

// A level's own __init__ is called when it is true: anything else true
// would raise a message naming class.lua's variable.
bool callable_or_false(lua_State *L, int p_index) {
	return !lua_toboolean(L, p_index) || lua_isfunction(L, p_index);
}

// Whether the class at p_level indexes itself and holds no member that
// the engine object's own would otherwise answer.
bool indexes_only_itself(lua_State *L, int p_level) {
	rawget_name(L, p_level, NAME_INDEX);
	bool itself = lua_rawequal(L, -1, p_level);
	lua_pop(L, 1);
	return itself && raw_field_is_nil(L, p_level, NAME_SET_INSTANCE);
}

// The library's lookups through a class read each level raw, from the class
// to BaseClass, as long as every level indexes itself: then nothing a
// script wrote runs while they are read here, ahead of their time. Pushes
// the levels below BaseClass, the instance's class first. A level with a
// hook of its own, or one the engine's steps would not look at as the
// library does, sends the construction to the library.
bool walk_levels(lua_State *L, Construction &r_construction) {
	int base = lua_upvalueindex(BASE_CLASS);
	r_construction.first_level = lua_gettop(L) + 1;
	lua_pushvalue(L, 1);
	for (int depth = 0;; depth++) {
		int level = lua_gettop(L);
		if (depth == MAX_LEVELS || !lua_istable(L, level) || !indexes_only_itself(L, level))
			return false;
		rawget_name(L, level, NAME_INIT);
		bool plain_init = callable_or_false(L, -1);
		lua_pop(L, 1);
		if (!plain_init || !raw_field_is_nil(L, level, NAME_PARENT_ARGS) || !raw_field_is_nil(L, level, NAME_INIT_PARENT))
			return false;
		r_construction.level_count++;
		if (!lua_getmetatable(L, level))
			return false; // a class of no class: its instance is its table
		if (!raw_field_is_nil(L, -1, NAME_METATABLE)) // getmetatable would answer that
			return false;
		if (lua_rawequal(L, -1, base))
			break;
	}
	lua_pop(L, 1);
	if (!indexes_only_itself(L, base))
		return false;
	// Past BaseClass a read stops: its metatable only watches new keys.
	if (!lua_getmetatable(L, base))
		return true;
	bool ends = raw_field_is_nil(L, -1, NAME_INDEX);
	lua_pop(L, 1);
	return ends;
}

// What the library's __alloc_instance reads, and the root's allocation.
bool read_allocation(lua_State *L, Construction &r_construction) {
	get_name(L, 1, NAME_ALLOC);
	r_construction.alloc = lua_gettop(L);
	get_name(L, 1, NAME_TOLUA_BASE);
	r_construction.engine_class = lua_gettop(L);
	bool engine_class = lua_istable(L, r_construction.engine_class);
	if (lua_toboolean(L, r_construction.alloc)) {
		lua_pushvalue(L, r_construction.alloc);
		if (!pop_is(L, STOCK_ALLOC_TOLUA_BASE))
			return false;
	}
	// allocates_handler: the wrapper classes list their handler as a variable.
	rawget_name(L, lua_upvalueindex(LIBRARY), NAME_ALLOC_TOLUA_BASE);
	bool wrapper = engine_class && lua_rawequal(L, -1, r_construction.alloc);
	lua_pop(L, 1);
	if (wrapper) {
		rawget_name(L, r_construction.engine_class, NAME_GETTERS);
		r_construction.waits_for_handler = lua_istable(L, -1) && !raw_field_is_nil(L, lua_gettop(L), NAME_SIGNAL_HANDLER);
		lua_pop(L, 1);
	}
	if (r_construction.waits_for_handler)
		return true;
	get_name(L, LUA_GLOBALSINDEX, NAME_HANDLER_CLASS);
	r_construction.handler_class = lua_gettop(L);
	if (!lua_istable(L, -1) && !lua_isuserdata(L, -1))
		return false;
	get_name(L, r_construction.handler_class, NAME_CREATE);
	r_construction.handler_create = lua_gettop(L);
	return lua_isfunction(L, -1);
}

// Whether the library would construct the class at 1 with its stock steps
// only; reads (and leaves on the stack) what the construction needs.
bool takes_stock_steps(lua_State *L, Construction &r_construction) {
	int base = lua_upvalueindex(BASE_CLASS);
	if (!lua_istable(L, 1) || !raw_field_is(L, base, NAME_NEW_INSTANCE, STOCK_NEW_INSTANCE) ||
			!raw_field_is(L, base, NAME_INIT_PARENT, STOCK_INIT_PARENT) ||
			!raw_field_is(L, lua_upvalueindex(LIBRARY), NAME_INIT_OBJECT, STOCK_INIT_OBJECT) ||
			!raw_field_is(L, LUA_GLOBALSINDEX, NAME_SETMETATABLE, STOCK_SETMETATABLE) ||
			!walk_levels(L, r_construction))
		return false;
	get_name(L, 1, NAME_ALLOC_INSTANCE);
	if (!pop_is(L, STOCK_ALLOC_INSTANCE))
		return false;
	get_name(L, 1, NAME_CONSTRUCT_INSTANCE);
	if (!pop_is(L, STOCK_CONSTRUCT_INSTANCE))
		return false;
	get_name(L, LUA_GLOBALSINDEX, NAME_TOLUA);
	if (!lua_istable(L, -1))
		return false;
	get_name(L, lua_gettop(L), NAME_SETPEER);
	if (!pop_is(L, STOCK_SETPEER))
		return false;
	lua_pop(L, 1);
	return read_allocation(L, r_construction);
}

// Pushes copies of the construction's arguments.
void push_arguments(lua_State *L, const Construction &p_construction) {
	for (int i = 0; i < p_construction.argument_count; i++)
		lua_pushvalue(L, 2 + i);
}

// __alloc_instance: the instance table, with its handler or waiting for
// it, of the class at 1.
int allocate_table(lua_State *L, const Construction &p_construction) {
	lua_newtable(L);
	int table = lua_gettop(L);
	if (p_construction.waits_for_handler) {
		lua_pushvalue(L, table);
		lua_pushboolean(L, 1);
		lua_rawset(L, lua_upvalueindex(HANDLER_ON_CONNECT));
	} else {
		push_upvalue(L, NAME_SIGNAL_HANDLER);
		lua_pushvalue(L, p_construction.handler_create);
		lua_pushvalue(L, p_construction.handler_class);
		lua_call(L, 1, 1);
		lua_rawset(L, table);
	}
	lua_pushvalue(L, 1);
	lua_setmetatable(L, table);
	LuaOverrideWatch::changed(); // as the global setmetatable tells
	return table;
}

// The root's step: the engine object made by the stock __alloc__ (from Lua,
// so that the engine class's argument errors name its line) and given the
// table as its peer and itself as its instance. Pushes the instance, or nil
// when the engine refused the object.
void make_engine_object(lua_State *L, const Construction &p_construction, int p_table) {
	if (!lua_toboolean(L, p_construction.alloc)) {
		lua_pushvalue(L, p_table);
		return;
	}
	lua_pushvalue(L, p_construction.alloc);
	lua_pushvalue(L, p_table);
	push_arguments(L, p_construction);
	lua_call(L, p_construction.argument_count + 1, 1);
	int object = lua_gettop(L);
	if (lua_isnil(L, object) || lua_istable(L, object))
		return;
	push_upvalue(L, STOCK_SETPEER);
	lua_pushvalue(L, object);
	lua_pushvalue(L, p_table);
	lua_call(L, 2, 0);
	get_name(L, object, NAME_SET_INSTANCE);
	if (!lua_toboolean(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	lua_pushvalue(L, object);
	lua_pushvalue(L, object);
	lua_call(L, 2, 0);
}

// Each level's own __init__, from the root's down to the instance's class.
void run_initializers(lua_State *L, const Construction &p_construction, int p_instance) {
	for (int level = p_construction.first_level + p_construction.level_count - 1; level >= p_construction.first_level; level--) {
		rawget_name(L, level, NAME_INIT);
		if (!lua_toboolean(L, -1)) {
			lua_pop(L, 1);
			continue;
		}
		push_upvalue(L, RUN_INIT);
		lua_insert(L, -2);
		lua_pushvalue(L, p_instance);
		push_arguments(L, p_construction);
		lua_call(L, p_construction.argument_count + 2, 0);
	}
}

int call_library_new(lua_State *L, int p_top) {
	lua_settop(L, p_top);
	push_upvalue(L, LUA_NEW);
	lua_insert(L, 1);
	lua_call(L, p_top, LUA_MULTRET);
	return lua_gettop(L);
}

int native_new(lua_State *L) {
	int top = lua_gettop(L);
	Construction construction;
	construction.argument_count = top - 1;
	if (top == 0 || !lua_checkstack(L, MAX_LEVELS + WORKING_SLOTS + top) || !takes_stock_steps(L, construction))
		return call_library_new(L, top);
	int table = allocate_table(L, construction);
	make_engine_object(L, construction, table);
	int instance = lua_gettop(L);
	if (lua_isnil(L, instance))
		return 1; // the engine refused the object: no instance
	run_initializers(L, construction, instance);
	lua_settop(L, instance);
	return 1;
}

// class.make_native_new(lua_new, handler_on_connect, BaseClass, class,
// new_instance, __alloc_instance, __construct_instance, init_object,
// __init_parent__, alloc_tolua_base, setmetatable, tolua.setpeer, run_init).
int make_native_new(lua_State *L) {
	lua_settop(L, GIVEN_COUNT);
	for (const char *name : NAMES)
		lua_pushstring(L, name);
	lua_pushcclosure(L, native_new, UPVALUE_COUNT);
	return 1;
}

} // namespace

void lua_open_class_construction(lua_State *L) {
	lua_getglobal(L, "class");
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setglobal(L, "class");
	}
	lua_pushcfunction(L, make_native_new);
	lua_setfield(L, -2, "make_native_new");
	lua_pop(L, 1);
}
