// The cost of the volume bindings from Lua: intersect_segment and
// project_range on a convex box through the generated bindings, against
// plain Lua C API functions that check the same userdata with
// luaL_checkudata (exact metatables, no inheritance or const forms) and
// call the same engine methods.

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "collision/convex_polygon_volume.h"
#include "lua/bindings/bindings.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int LOOPS_PER_ITERATION = 1000;
const int ITERATIONS = 100; // 10^5 calls per benchmark

template <class T>
T &plain_arg(lua_State *L, int p_index, const char *p_type) {
	return **static_cast<T **>(luaL_checkudata(L, p_index, p_type));
}

// plain_intersect_segment(volume, transform, from, to, point, normal)
int plain_intersect_segment(lua_State *L) {
	const Volume &volume = plain_arg<ConvexPolygonVolume>(L, 1, "ConvexPolygonVolume");
	lua_pushboolean(L, volume.intersect_segment(plain_arg<Matrix4>(L, 2, "Matrix4"), plain_arg<Vector3>(L, 3, "Vector3"),
							   plain_arg<Vector3>(L, 4, "Vector3"), plain_arg<Vector3>(L, 5, "Vector3"), plain_arg<Vector3>(L, 6, "Vector3")));
	return 1;
}

// plain_project_range(volume, axis, transform, min, max): min, max
int plain_project_range(lua_State *L) {
	const Volume &volume = plain_arg<ConvexPolygonVolume>(L, 1, "ConvexPolygonVolume");
	float min = luaL_checknumber(L, 4), max = luaL_checknumber(L, 5);
	volume.project_range(plain_arg<Vector3>(L, 2, "Vector3"), plain_arg<Matrix4>(L, 3, "Matrix4"), min, max);
	lua_pushnumber(L, min);
	lua_pushnumber(L, max);
	return 2;
}

const char *const LOOPS =
		"box = ConvexPolygonVolume(Vector3(1, 1, 1)) "
		"t, from, to, point, normal = Matrix4(), Vector3(-5, 0.2, 0.1), Vector3(5, 0.2, 0.1), Vector3(), Vector3() "
		"axis = Vector3(1, 0.5, 0.25) "
		"function bound_segment(n) for i = 1, n do box:intersect_segment(t, from, to, point, normal) end end "
		"function plain_segment(n) for i = 1, n do plain_intersect_segment(box, t, from, to, point, normal) end end "
		"function bound_range(n) for i = 1, n do local a, b = box:project_range(axis, t, 0, 0) end end "
		"function plain_range(n) for i = 1, n do local a, b = plain_project_range(box, axis, t, 0, 0) end end ";

void run_loop(benchmark::State &p_state, const char *p_loop) {
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	bindings_open(L);
	lua_register(L, "plain_intersect_segment", plain_intersect_segment);
	lua_register(L, "plain_project_range", plain_project_range);
	if (luaL_dostring(L, LOOPS))
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
	for (auto _ : p_state) {
		lua_getglobal(L, p_loop);
		lua_pushnumber(L, LOOPS_PER_ITERATION);
		lua_call(L, 1, 0);
	}
	p_state.SetItemsProcessed(p_state.iterations() * LOOPS_PER_ITERATION);
	lua_close(L);
}

BENCHMARK_CAPTURE(run_loop, bound_segment, "bound_segment")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(run_loop, plain_segment, "plain_segment")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(run_loop, bound_range, "bound_range")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(run_loop, plain_range, "plain_range")->Iterations(ITERATIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // engine objects get their ids from it
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("intersect_segment bound/plain (target 1.5 or less)", "run_loop/bound_segment/iterations:100",
			"run_loop/plain_segment/iterations:100");
	reporter.print_ratio("project_range bound/plain (target 1.5 or less)", "run_loop/bound_range/iterations:100",
			"run_loop/plain_range/iterations:100");
	return 0;
}
