// The cost of an engine signal emitted into a Lua slot: a two-argument
// signal (the shape of a node's process signal) connected from Lua to a
// method, against a plain lua_pcall of the same function with the same
// arguments. A lua_pcall of the Lua slot object that the connection calls
// splits the difference between the engine's side and the slot's own.

#include <benchmark/benchmark.h>

#include <tolua++.h>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "types/signals/signals.h"

namespace {

const char *const SIGNAL_TYPE = "Signal<Method2<Uint32,float> >";

// A Lua state with the binding package, the receiving object `obj` and its
// method `on_process`.
lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	luaL_dostring(L, "obj = { total = 0 } "
					 "function on_process(self, flags, step) self.total = self.total + step end");
	return L;
}

void BM_Signal_LuaSlot(benchmark::State &p_state) {
	lua_State *L = make_state();
	Signal<Method2<Uint32, float> > sig;
	tolua_pushusertype(L, &sig, SIGNAL_TYPE);
	lua_setglobal(L, "sig");
	luaL_dostring(L, "sig:connect(obj, on_process)");
	for (auto _ : p_state)
		sig.call(8, 0.016f);
	sig.clear();
	lua_close(L);
}

// Calls the global p_function with (p_object, 8, 0.016), or without the
// object when p_object is null.
void run_pcalls(benchmark::State &p_state, const char *p_function, const char *p_object) {
	lua_State *L = make_state();
	luaL_dostring(L, "slot = LuaSlot(obj, on_process)");
	int nargs = p_object ? 3 : 2;
	for (auto _ : p_state) {
		lua_getglobal(L, p_function);
		if (p_object)
			lua_getglobal(L, p_object);
		lua_pushnumber(L, 8);
		lua_pushnumber(L, 0.016f);
		lua_pcall(L, nargs, 0, 0);
	}
	lua_close(L);
}

void BM_Plain_Pcall(benchmark::State &p_state) {
	run_pcalls(p_state, "on_process", "obj");
}

void BM_SlotObject_Pcall(benchmark::State &p_state) {
	run_pcalls(p_state, "slot", nullptr);
}

BENCHMARK(BM_Signal_LuaSlot);
BENCHMARK(BM_Plain_Pcall);
BENCHMARK(BM_SlotObject_Pcall);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("signal into a Lua slot/plain lua_pcall (target 2 or less)", "BM_Signal_LuaSlot", "BM_Plain_Pcall");
	reporter.print_ratio("signal into a Lua slot/lua_pcall of the slot object", "BM_Signal_LuaSlot", "BM_SlotObject_Pcall");
	reporter.print_ratio("lua_pcall of the slot object/plain lua_pcall", "BM_SlotObject_Pcall", "BM_Plain_Pcall");
	return 0;
}
