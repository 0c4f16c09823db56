#include "main/script_runner.h"

#include <lua.hpp>

#include "fileio/iapi_data.h"
#include "lua/lua_manager.h"
#include "main/cmdline_args.h"
#include "main/setup_engine.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

namespace {

// The start script's path as the Lua require spells it (a relative one is
// below res://), since require records every script it ran under that name.
String script_path(const String &p_first_argument) {
	if (p_first_argument.substr(p_first_argument.length() - 4, 4) != ".lua")
		return "res://main.lua";
	bool absolute = p_first_argument.substr(0, 1) == "/" || p_first_argument.substr(1, 1) == ":" ||
			p_first_argument.substr(0, 6) == "res://";
	return absolute ? p_first_argument : "res://" + p_first_argument;
}

int configured_load_mode() {
	String mode = GlobalVars::get_singleton()->get("script_load_mode");
	return mode == "database" ? LuaManager::MODE_DATABASE : LuaManager::MODE_FILESYSTEM;
}

// Whether require recorded p_script as run: a script that was not found or
// did not compile is not recorded (require printed why). The record's values
// are weak, so the collector is stopped first: the script's result is off
// the stack already, and only a collection could drop its entry.
bool script_ran(lua_State *p_state, const String &p_script) {
	lua_gc(p_state, LUA_GCSTOP, 0);
	LuaManager::retop guard(p_state);
	lua_getfield(p_state, LUA_GLOBALSINDEX, "_global_scripts");
	if (!lua_istable(p_state, -1))
		return false;
	lua_pushstring(p_state, p_script.utf8().get_data());
	lua_rawget(p_state, -2);
	return !lua_isnil(p_state, -1);
}

// Runs the script with the manager's state, then closes the state while the
// engine is still whole, so every collector runs. The exit status: 1 when
// the script could not be loaded or raised an error, otherwise 0 (a script
// that ends the process with os.exit chooses its own).
int run_script(int p_argc, char **p_argv, const String &p_script) {
	LuaManager manager;
	manager.set_load_mode(configured_load_mode());
	manager.load_args(nullptr, p_argc, p_argv);
	String error;
	bool ran = manager.require(p_script, &error) == OK && script_ran(manager.get_lua_state(), p_script);
	lua_close(manager.get_lua_state());
	return ran ? 0 : 1;
}

} // namespace

IAPIRef create_iapi_data(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(IAPIData));
}

int script_runner_main(int p_argc, char **p_argv) {
	if (needs_cmdline_args(p_argc, p_argv) && read_cmdline_args(&p_argv, &p_argc) < 2)
		return 1;

	setup_engine(p_argc, p_argv);
	IAPI_Persist::get_singleton()->register_type("IAPIData", create_iapi_data, false, IAPI::MethodInfo(), "");
	return run_script(p_argc, p_argv, script_path(String::from_utf8(p_argv[1])));
}
