#include "main/script_runner.h"

#include <lua.hpp>

#include "fileio/iapi_data.h"
#include "lua/lua_manager.h"
#include "main/cmdline_args.h"
#include "main/setup_engine.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

namespace {

String script_path(const String &p_first_argument) {
	if (p_first_argument.substr(p_first_argument.length() - 4, 4) == ".lua")
		return p_first_argument;
	return "res://main.lua";
}

int configured_load_mode() {
	String mode = GlobalVars::get_singleton()->get("script_load_mode");
	return mode == "database" ? LuaManager::MODE_DATABASE : LuaManager::MODE_FILESYSTEM;
}

// Runs the script with the manager's state, then closes the state while the
// engine is still whole, so every collector runs.
void run_script(int p_argc, char **p_argv, const String &p_script) {
	LuaManager manager;
	manager.set_load_mode(configured_load_mode());
	manager.load_args(nullptr, p_argc, p_argv);
	String error;
	manager.require(p_script, &error);
	lua_close(manager.get_lua_state());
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
	run_script(p_argc, p_argv, script_path(String::from_utf8(p_argv[1])));
	return 0;
}
