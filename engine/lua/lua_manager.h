#ifndef LUA_MANAGER_H
#define LUA_MANAGER_H

#include "lua/lua_iapi_factory.h"
#include "types/dvector.h"
#include "types/error_list.h"
#include "types/iapi/iref.h"
#include "types/string/ustring.h"
#include "types/table.h"
#include "types/typedefs.h"

struct lua_State;

// Owner of the program's Lua state and of everything about getting code into
// it: the state is created on first use (allocator over the static pool, the
// allowed standard libraries, the binding package with the class and globals
// libraries), chunks are loaded from files and buffers and run under the Lua
// error handler "print_traceback". The load mode tells the Lua require where
// scripts come from. The last manager constructed is the singleton. The
// manager also carries the factory of Lua-defined object types and registers
// the script type "ScriptLua" with IAPI_Persist.
class LuaManager {
public:
	enum LoadMode {
		MODE_FILESYSTEM = 0,
		MODE_DATABASE = 1,
		MODE_FILESYSTEM_DATABASE = 2
	};

	// Sets the Lua stack top back when it goes: to the top at construction
	// (index -10000, the default), to the index itself (0 or more), or to
	// the top at construction minus a negative index (-1 keeps one slot
	// more).
	class retop {
		int top;
		lua_State *state;

	public:
		explicit retop(lua_State *p_state, int p_index = -10000);
		~retop();
		retop(const retop &) = delete;
		retop &operator=(const retop &) = delete;
	};

	// Checks, when it goes, that the Lua stack top is where it was at
	// construction; reports otherwise.
	class ptop {
		static int serial_counter;
		int serial;
		int top;
		lua_State *ls;

	public:
		explicit ptop(lua_State *p_state);
		~ptop();
		ptop(const ptop &) = delete;
		ptop &operator=(const ptop &) = delete;
	};

private:
	// First, so that the factory exists whenever the script host does.
	LuaIAPIFactory iapi_factory;

	static LuaManager *singleton;
	LuaManager *replaced;

	lua_State *lua_state = nullptr;
	int load_mode = MODE_FILESYSTEM;

public:
	static LuaManager *get_singleton();

	// The create function of the type "ScriptLua".
	static IAPIRef create_script_lua(const String &p_type, const Table<String, Variant> &p_params);

	void set_load_mode(int p_mode);
	int get_load_mode() const;

	// A new, fully set-up state, not kept by the manager.
	lua_State *create_lua_state();
	// The main thread of the state p_state belongs to (a coroutine ends,
	// its state's main thread does not): what engine code keeps in order to
	// call back into Lua later. p_state itself for a state whose bindings
	// were never opened.
	static lua_State *get_main_state(lua_State *p_state);
	// Records p_state as its state's main thread; the binding package does
	// this when it opens.
	static void remember_main_state(lua_State *p_state);
	// The manager's state, created on first use.
	lua_State *get_lua_state();

	// Sets the global "arg": value i at index i - 1, so with the process's
	// arguments the program path is at -1 and the first argument at 0. A
	// null p_state means the manager's state.
	void load_args(lua_State *p_state, int p_count, char **p_values);

	// Pushes the compiled chunk and returns OK; otherwise leaves the stack as
	// it was, sets *r_error and returns ERR_FILE_CANT_OPEN or
	// ERR_FILE_UNRECOGNIZED. A relative path is taken below "res://"; a path
	// without ".lua" in it is read through the file scramble.
	Error load_file(lua_State *p_state, String p_path, String *r_error);
	// Pushes the compiled chunk and returns 0; otherwise leaves the stack as
	// it was, sets *r_error and returns the Lua load status.
	int load_buffer(const DVector<Uint8> &p_buffer, lua_State *p_state, String p_name, String *r_error);

	// Load, give the chunk the table at p_env_index (when not 0) as its
	// environment, and run it with no arguments under "print_traceback".
	// The results, or the handler and the error value, stay on the stack.
	// A failed run is raised again in p_state when p_catch_errors is false.
	// *r_error is written only by a failed load.
	int do_file(int p_env_index, lua_State *p_state, String p_path, int p_nresults, String *r_error, bool p_catch_errors = true);
	int do_buffer(int p_env_index, lua_State *p_state, const DVector<Uint8> &p_buffer, String p_name, int p_nresults, String *r_error, bool p_catch_errors = true);

	// Runs the Lua global require(p_path, false) in the manager's state under
	// "print_traceback"; its results are dropped. FAILED, with the handler's
	// result in *r_error, when the script raised an error.
	Error require(String p_path, String *r_error);

	// Runs the class library's finalizer on the value at p_index, without
	// protection.
	static void finalize(lua_State *p_state, int p_index);

	// Becomes the singleton and registers "ScriptLua"; the destructor hands
	// the role back to the manager this one replaced and leaves the Lua
	// state open (the factory releases the references it still holds there).
	LuaManager();
	~LuaManager();
	LuaManager(const LuaManager &) = delete;
	LuaManager &operator=(const LuaManager &) = delete;
};

#endif
