// Sampling an animation from Lua: 10^6 anim:get_track_state(0, t, ts)
// through the generated binding, against a plain Lua C function making the
// same engine call on the same animation and the same record (userdata
// checked with luaL_checkudata, numbers read with luaL_checknumber).
// Target: bound/plain at most 1.5.

#include "bench_support.h"
#include "lua_bench_state.h"

#include <tolua++.h>

#include "animation/animation.h"
#include "lua/lua_object_boxes.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int LOOPS_PER_ITERATION = 1000;
const int ITERATIONS = 1000; // 10^6 calls per benchmark

const char *const LOOPS =
		"function sample_loop(a, ts, n) for i = 1, n do a:get_track_state(0, 0.5, ts) end end "
		"bound_state = Animation.TrackState() ";

int plain_get_track_state(lua_State *L) {
	Animation *anim = *static_cast<Animation **>(luaL_checkudata(L, 1, "PlainAnimation"));
	int track = int(luaL_checknumber(L, 2));
	float time = float(luaL_checknumber(L, 3));
	Animation::TrackState *state = *static_cast<Animation::TrackState **>(luaL_checkudata(L, 4, "PlainTrackState"));
	lua_pushnumber(L, anim->get_track_state(track, time, state));
	return 1;
}

// Both faces of one animation and one record: "bound" through the
// bindings, "plain" through the plain function.
lua_State *make_state(Animation *p_anim) {
	lua_State *L = bench_lua_state();
	bench_plain_type(L, "PlainAnimation", { { "get_track_state", plain_get_track_state } });
	bench_plain_type(L, "PlainTrackState", {});
	bench_run_lua(L, LOOPS);
	lua_getglobal(L, "bound_state");
	void *record = tolua_tousertype(L, -1, nullptr);
	lua_pop(L, 1);

	lua_newtable(L);
	lua_push_iobj(L, p_anim, "Animation");
	lua_setfield(L, -2, "anim");
	lua_getglobal(L, "bound_state");
	lua_setfield(L, -2, "state");
	lua_setglobal(L, "bound");
	lua_newtable(L);
	bench_push_plain(L, p_anim, "PlainAnimation");
	lua_setfield(L, -2, "anim");
	bench_push_plain(L, record, "PlainTrackState");
	lua_setfield(L, -2, "state");
	lua_setglobal(L, "plain");
	return L;
}

// A track with location, rotation and scale keys, 16 of each.
IRef<Animation> make_animation() {
	IRef<Animation> anim = memnew(Animation);
	anim->add_track("bone");
	for (int k = 0; k < 16; k++) {
		anim->add_location_key(0, k / 15.0f, Vector3(k, 0, 0));
		anim->add_rotation_key(0, k / 15.0f, Quat(Vector3(0, 1, 0), k * 0.1f));
		anim->add_scale_key(0, k / 15.0f, Vector3(1, 1, 1));
	}
	anim->set_length(1);
	return anim;
}

void BM_GetTrackState(benchmark::State &p_state, const char *p_face) {
	IRef<Animation> anim = make_animation();
	lua_State *L = make_state(anim.ptr());
	for (auto _ : p_state) {
		lua_getglobal(L, "sample_loop");
		lua_getglobal(L, p_face);
		lua_getfield(L, -1, "anim");
		lua_getfield(L, -2, "state");
		lua_remove(L, -3);
		lua_pushnumber(L, LOOPS_PER_ITERATION);
		lua_call(L, 3, 0);
	}
	p_state.SetItemsProcessed(p_state.iterations() * LOOPS_PER_ITERATION);
	lua_close(L);
}

BENCHMARK_CAPTURE(BM_GetTrackState, bound, "bound")->Iterations(ITERATIONS);
BENCHMARK_CAPTURE(BM_GetTrackState, plain, "plain")->Iterations(ITERATIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the objects' references, for the whole run
	RatioReporter reporter(RatioReporter::EACH_RUN, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("get_track_state bound/plain (target 1.5 or less)", "BM_GetTrackState/bound/iterations:1000",
			"BM_GetTrackState/plain/iterations:1000");
	return 0;
}
