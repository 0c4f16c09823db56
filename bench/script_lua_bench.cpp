// The cost of asking a script instance for a property from C++: the
// engine's get, which finds the script class's _get through the owner's Lua
// self and calls it under "print_traceback", against a plain lua_pcall of
// the same _get function with the same self, kept ready on the stack side.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_support.h"
#include "drivers/posix/file_access_posix.h"
#include "lua/lua_values.h"
#include "lua/lua_manager.h"
#include "lua/script_lua.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"

namespace {

const char *const SCRIPT =
		"class('Speed')\n"
		"function Speed:__init__() self.values = { speed = 3 } end\n"
		"function Speed:_get(path) return self.values[path] end\n"
		"return Speed\n";

// The object that carries the script, as a scene node would.
class BenchOwner : public IAPI {
public:
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
};

// The script host with one owner carrying the script, for the whole run.
struct ScriptedObject {
	std::string folder;
	LuaManager *manager = nullptr;
	lua_State *L = nullptr;
	IRef<Script> script;
	IAPIRef owner;
	IRef<ScriptInstance> instance;

	ScriptedObject() {
		char pattern[] = "/tmp/script_lua_bench_XXXXXX";
		folder = mkdtemp(pattern);
		FILE *f = fopen((folder + "/speed.lua").c_str(), "w");
		fputs(SCRIPT, f);
		fclose(f);

		FileAccessPosix::set_as_default();
		memnew(IAPI_Persist);
		GlobalVars *settings = memnew(GlobalVars);
		settings->set("path/resources", String::from_utf8(folder.c_str()));
		manager = memnew(LuaManager);
		L = manager->get_lua_state();

		script = IAPI_Persist::get_singleton()->instance_type("ScriptLua");
		script->load("speed.lua");
		owner = memnew(BenchOwner);
		instance = script->instance(owner);
		instance->construct();
	}

	~ScriptedObject() {
		unlink((folder + "/speed.lua").c_str());
		rmdir(folder.c_str());
	}
};

ScriptedObject &scripted() {
	static ScriptedObject object;
	return object;
}

void BM_Script_Get(benchmark::State &p_state) {
	ScriptedObject &object = scripted();
	String path = "speed";
	for (auto _ : p_state) {
		Variant value = object.instance->get(path);
		benchmark::DoNotOptimize(value);
	}
}

void BM_Plain_Get(benchmark::State &p_state) {
	ScriptedObject &object = scripted();
	lua_State *L = object.L;
	// The same self the engine passes (the owner's userdata with the
	// instance table as peer) and the same function.
	lua_push_iref(L, object.owner, "");
	int self = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_rawgeti(L, LUA_REGISTRYINDEX, self);
	lua_getfield(L, -1, "_get");
	int function = luaL_ref(L, LUA_REGISTRYINDEX);
	lua_pop(L, 1);
	for (auto _ : p_state) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, function);
		lua_rawgeti(L, LUA_REGISTRYINDEX, self);
		lua_pushstring(L, "speed");
		lua_pcall(L, 2, 1, 0);
		double value = lua_tonumber(L, -1);
		lua_pop(L, 1);
		benchmark::DoNotOptimize(value);
	}
	luaL_unref(L, LUA_REGISTRYINDEX, function);
	luaL_unref(L, LUA_REGISTRYINDEX, self);
}

// Repeated and interleaved, so that load from other processes falls on both.
BENCHMARK(BM_Script_Get)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_Plain_Get)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("script get/plain lua_pcall of _get (target 2 or less)", "BM_Script_Get", "BM_Plain_Get");
	return 0;
}
