// The cost of the engine's Lua bindings: a generated method call from a Lua
// loop against the same method bound with the plain Lua C API, and Variant
// round trips through the Lua stack against plain number and string pushes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_values.h"
#include "lua_bench_adder.h"

TOLUA_API int tolua_lua_bench_package_open(lua_State *tolua_S);

namespace {

const int CALLS_PER_LOOP = 1000;

// obj:add(a, b) with the checks a hand-written binding would make.
int plain_add(lua_State *L) {
	const BenchAdder *self = (const BenchAdder *)luaL_checkudata(L, 1, "PlainAdder");
	lua_pushnumber(L, self->add(luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
	return 1;
}

// A Lua state with both bindings and the loop `run` that calls obj:add.
lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	tolua_lua_bench_package_open(L);

	new (lua_newuserdata(L, sizeof(BenchAdder))) BenchAdder;
	luaL_newmetatable(L, "PlainAdder");
	lua_newtable(L);
	lua_pushcfunction(L, plain_add);
	lua_setfield(L, -2, "add");
	lua_setfield(L, -2, "__index");
	lua_setmetatable(L, -2);
	lua_setglobal(L, "plain");

	const char *code = "bound = BenchAdder:new_local() "
					   "function run(obj, n) local s = 0 for i = 1, n do s = obj:add(s, 1) end return s end";
	luaL_loadstring(L, code);
	lua_call(L, 0, 0);
	return L;
}

void run_calls(benchmark::State &p_state, const char *p_object) {
	lua_State *L = make_state();
	for (auto _ : p_state) {
		lua_getglobal(L, "run");
		lua_getglobal(L, p_object);
		lua_pushnumber(L, CALLS_PER_LOOP);
		lua_call(L, 2, 1);
		benchmark::DoNotOptimize(lua_tonumber(L, -1));
		lua_pop(L, 1);
	}
	p_state.SetItemsProcessed(p_state.iterations() * CALLS_PER_LOOP);
	lua_close(L);
}

void BM_Bound_MethodCall(benchmark::State &p_state) {
	run_calls(p_state, "bound");
}

void BM_Plain_MethodCall(benchmark::State &p_state) {
	run_calls(p_state, "plain");
}

// One Variant through Lua and back. The value is made when the benchmark
// runs: the memory pools do not exist yet when benchmarks are registered.
void BM_Variant_RoundTrip(benchmark::State &p_state, Variant (*p_make)()) {
	lua_State *L = luaL_newstate();
	Variant value = p_make();
	for (auto _ : p_state) {
		lua_push_variant(L, value);
		Variant back = lua_to_variant(L, -1);
		lua_pop(L, 1);
		benchmark::DoNotOptimize(back);
	}
	lua_close(L);
}

void BM_Plain_RoundTrip_REAL(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	double value = 2.5;
	benchmark::DoNotOptimize(value);
	for (auto _ : p_state) {
		lua_pushnumber(L, value);
		double back = lua_tonumber(L, -1);
		lua_pop(L, 1);
		benchmark::DoNotOptimize(back);
	}
	lua_close(L);
}

void BM_Plain_RoundTrip_STRING(benchmark::State &p_state) {
	lua_State *L = luaL_newstate();
	std::string value = "a short text";
	for (auto _ : p_state) {
		lua_pushlstring(L, value.data(), value.size());
		size_t length;
		const char *text = lua_tolstring(L, -1, &length);
		std::string back(text, length);
		lua_pop(L, 1);
		benchmark::DoNotOptimize(back);
	}
	lua_close(L);
}

BENCHMARK(BM_Bound_MethodCall);
BENCHMARK(BM_Plain_MethodCall);
BENCHMARK_CAPTURE(BM_Variant_RoundTrip, REAL, +[] { return Variant(2.5); });
BENCHMARK(BM_Plain_RoundTrip_REAL);
BENCHMARK_CAPTURE(BM_Variant_RoundTrip, STRING, +[] { return Variant(String("a short text")); });
BENCHMARK(BM_Plain_RoundTrip_STRING);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);

	reporter.print_ratio("bound call/plain C API (target 1.5 or less)", "BM_Bound_MethodCall", "BM_Plain_MethodCall");
	reporter.print_ratio("Variant round trip/plain number", "BM_Variant_RoundTrip/REAL", "BM_Plain_RoundTrip_REAL");
	reporter.print_ratio("Variant round trip/plain string", "BM_Variant_RoundTrip/STRING", "BM_Plain_RoundTrip_STRING");
	return 0;
}
