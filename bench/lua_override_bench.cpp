// The cost of a Lua override seen from engine code: a virtual method of a
// Lua__ wrapper, overridden by a script class, called through the engine
// pointer, against a plain protected call of the same Lua function with the
// same instance and argument.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_values.h"
#include "lua_override_stepper.h"

TOLUA_API int tolua_lua_override_bench_package_open(lua_State *tolua_S);

namespace {

const char *const SCRIPT = R"(
class("Stepper", Lua__BenchStepper)
function Stepper:step(v) return v + 1 end
stepper = Stepper:new()
)";

struct OverrideState {
	lua_State *L;
	BenchStepper *stepper;
	int function_ref;
	int instance_ref;

	OverrideState() {
		L = luaL_newstate();
		luaL_openlibs(L);
		bindings_open(L);
		tolua_lua_override_bench_package_open(L);
		luaL_loadstring(L, SCRIPT);
		lua_call(L, 0, 0);
		lua_getglobal(L, "stepper");
		stepper = (BenchStepper *)tolua_tousertype(L, -1, nullptr);
		instance_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		lua_getglobal(L, "Stepper");
		lua_getfield(L, -1, "step");
		function_ref = luaL_ref(L, LUA_REGISTRYINDEX);
		lua_pop(L, 1);
	}

	~OverrideState() {
		delete_stepper();
		lua_close(L);
	}

	void delete_stepper() {
		lua_rawgeti(L, LUA_REGISTRYINDEX, instance_ref);
		lua_getfield(L, -1, "delete");
		lua_insert(L, -2);
		lua_call(L, 1, 0);
	}
};

void BM_Override_Call(benchmark::State &p_state) {
	OverrideState s;
	double value = 0;
	for (auto _ : p_state)
		value = s.stepper->step(value);
	benchmark::DoNotOptimize(value);
	if (value != double(p_state.iterations()))
		p_state.SkipWithError("the override did not run");
}

void BM_Plain_PCall(benchmark::State &p_state) {
	OverrideState s;
	lua_State *L = s.L;
	double value = 0;
	for (auto _ : p_state) {
		lua_rawgeti(L, LUA_REGISTRYINDEX, s.function_ref);
		lua_rawgeti(L, LUA_REGISTRYINDEX, s.instance_ref);
		lua_pushnumber(L, value);
		lua_pcall(L, 2, 1, 0);
		value = lua_tonumber(L, -1);
		lua_pop(L, 1);
	}
	benchmark::DoNotOptimize(value);
}

BENCHMARK(BM_Override_Call);
BENCHMARK(BM_Plain_PCall);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("override call/plain lua_pcall (target 1.5 or less)", "BM_Override_Call", "BM_Plain_PCall");
	return 0;
}
