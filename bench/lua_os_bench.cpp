// Profiler areas and mutexes from Lua: 10^6 begin_area/end_area pairs and
// 10^6 lock/unlock pairs through the bindings, against plain Lua C functions
// calling the same engine operations.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/mutex_sdl.h"
#include "lua/bindings/bindings.h"
#include "os/mutex.h"
#include "types/performance_metrics.h"

#include <cstdio>

namespace {

const int PAIRS = 1000000;

int plain_begin_area(lua_State *L) {
	PerformanceMetrics::begin_area(int(lua_tonumber(L, 1)), String(lua_tostring(L, 2)));
	return 0;
}

int plain_end_area(lua_State *L) {
	PerformanceMetrics::end_area(int(lua_tonumber(L, 1)), String(lua_tostring(L, 2)));
	return 0;
}

int plain_lock(lua_State *L) {
	static_cast<Mutex *>(lua_touserdata(L, 1))->lock();
	return 0;
}

int plain_unlock(lua_State *L) {
	static_cast<Mutex *>(lua_touserdata(L, 1))->unlock();
	return 0;
}

const char *const LOOPS =
		"function bound_areas(n) local P = PerformanceMetrics local s = P.SECTION_PROCESS "
		"  for i = 1, n do P:begin_area(s, 'bench') P:end_area(s, 'bench') end end "
		"function plain_areas(n) local b, e = plain_begin_area, plain_end_area "
		"  for i = 1, n do b(0, 'bench') e(0, 'bench') end end "
		"function bound_locks(n) local m = Mutex:create() "
		"  for i = 1, n do m:lock() m:unlock() end m:delete() end "
		"function plain_locks(n, m) local l, u = plain_lock, plain_unlock "
		"  for i = 1, n do l(m) u(m) end end ";

lua_State *make_state() {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	lua_register(L, "plain_begin_area", plain_begin_area);
	lua_register(L, "plain_end_area", plain_end_area);
	lua_register(L, "plain_lock", plain_lock);
	lua_register(L, "plain_unlock", plain_unlock);
	if (luaL_dostring(L, LOOPS))
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
	return L;
}

void BM_Pairs(benchmark::State &p_state, const char *p_loop) {
	lua_State *L = make_state();
	Mutex *mutex = Mutex::create();
	for (auto _ : p_state) {
		lua_getglobal(L, p_loop);
		lua_pushnumber(L, PAIRS);
		lua_pushlightuserdata(L, mutex);
		if (lua_pcall(L, 2, 0, 0)) {
			p_state.SkipWithError(lua_tostring(L, -1));
			lua_pop(L, 1);
		}
	}
	memdelete(mutex);
	lua_close(L);
}

// Each side runs its 10^6 pairs once per repetition, the repetitions of all
// four interleaved, and the ratios use the medians of their CPU times: load
// from other processes then falls on some repetitions of every side instead
// of deciding a ratio alone. (The fastest repetition is no steadier here:
// this machine's speed swings for a second or two at a time, and a short
// fast spell that only one side met decided the ratio.)
const int REPETITIONS = 21;

void repeated(benchmark::internal::Benchmark *p_benchmark) {
	p_benchmark->Iterations(1)->Repetitions(REPETITIONS)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Pairs, areas_bound, "bound_areas")->Apply(repeated);
BENCHMARK_CAPTURE(BM_Pairs, areas_plain, "plain_areas")->Apply(repeated);
BENCHMARK_CAPTURE(BM_Pairs, locks_bound, "bound_locks")->Apply(repeated);
BENCHMARK_CAPTURE(BM_Pairs, locks_plain, "plain_locks")->Apply(repeated);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	new TimePosix;
	Mutex_SDL::make_default();
	RatioReporter reporter(RatioReporter::MEDIAN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("10^6 begin_area/end_area bound/plain (target 1.5 or less)", "BM_Pairs/areas_bound",
			"BM_Pairs/areas_plain");
	reporter.print_ratio("10^6 lock/unlock bound/plain (target 1.5 or less)", "BM_Pairs/locks_bound", "BM_Pairs/locks_plain");
	return 0;
}
