// Rigid bodies driven from Lua. First, a million calls of the bound
// get_transform, set_linear_velocity and apply_impulse on one body, against
// hand-written Lua C API functions doing the same work without checks
// (target 1.5 or less). Second, 200 spheres dropped on a plane and stepped
// 600 times by 1/60 s from a script: bodies of a script class over
// Lua__RigidBody that overrides nothing, against plain RigidBodies (target
// 1.2 or less), and against Bullet's discrete dynamics world with the same
// spheres (target 1.3 or less), and, for scale, against the same Bullet
// world with its spheres kept awake: a contact wakes an engine body in every
// step it touches something, so the engine's resting spheres never sleep,
// while Bullet's sleep after two seconds at rest.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "bullet_peer_world.h"
#include "drivers/posix/time_posix.h"
#include "lua_bench_state.h"
#include "lua/lua_object_boxes.h"
#include "physics/broad_phase_basic.h"
#include "physics/rigid_body.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int CALL_LOOPS = 33334; // three calls each, ten iterations: a million calls
const int SPHERES = 200;
const int STEPS = 600;
const int SIDE = 20; // spheres per row of the grid
const float SPACING = 1.5f;
const float RADIUS = 0.5f;
const float DROP_HEIGHT = 3;

const char *const SCRIPT = R"(
body = RigidBody:new(SphereVolume:new(RADIUS), 1)
local velocity, point, impulse = Vector3(1, 0, 0), Vector3(), Vector3(0, 1e-6, 0)
function bound_calls(p_loops)
	for i = 1, p_loops do
		local transform = body:get_transform()
		body:set_linear_velocity(velocity)
		body:apply_impulse(point, impulse)
	end
end
function raw_calls(p_loops)
	for i = 1, p_loops do
		local transform = raw_get_transform(raw_body)
		raw_set_linear_velocity(raw_body, velocity)
		raw_apply_impulse(raw_body, point, impulse)
	end
end

class("Ball", Lua__RigidBody)
local makers = {
	plain = function(v) return RigidBody:new(v, 1) end,
	script = function(v) return Ball:new(v, 1) end,
}
function build(p_kind)
	world = Physics:new()
	floor = StaticBody:new(PlaneVolume:new())
	world:register_body(floor)
	local ball = SphereVolume:new(RADIUS)
	balls = {}
	for i = 0, SPHERES - 1 do
		local b = makers[p_kind](ball)
		b:set_transform(Matrix4():load_translate((i % SIDE) * SPACING, DROP_HEIGHT, math.floor(i / SIDE) * SPACING))
		world:register_body(b)
		table.insert(balls, b)
	end
end
function run(p_steps)
	for i = 1, p_steps do
		world:process(1 / 60)
	end
end
function tear_down()
	world:delete()
	floor:delete()
	for _, b in ipairs(balls) do
		b:delete()
	end
	collectgarbage()
end
)";

// The peers of the bound calls: the body as a light userdata, the vectors
// read as tolua objects without any test.
RigidBody *raw_body(lua_State *L) {
	return static_cast<RigidBody *>(lua_touserdata(L, 1));
}

const Vector3 &raw_vector(lua_State *L, int p_index) {
	return *static_cast<const Vector3 *>(tolua_tousertype(L, p_index, nullptr));
}

int raw_get_transform(lua_State *L) {
	lua_push_copy(L, raw_body(L)->get_transform(), "Matrix4");
	return 1;
}

int raw_set_linear_velocity(lua_State *L) {
	raw_body(L)->set_linear_velocity(raw_vector(L, 2));
	return 0;
}

int raw_apply_impulse(lua_State *L) {
	raw_body(L)->apply_impulse(raw_vector(L, 2), raw_vector(L, 3));
	return 0;
}

struct ScriptBodies {
	lua_State *L;

	ScriptBodies() {
		L = bench_lua_state();
		set_number("SPHERES", SPHERES);
		set_number("SIDE", SIDE);
		set_number("SPACING", SPACING);
		set_number("RADIUS", RADIUS);
		set_number("DROP_HEIGHT", DROP_HEIGHT);
		lua_register(L, "raw_get_transform", raw_get_transform);
		lua_register(L, "raw_set_linear_velocity", raw_set_linear_velocity);
		lua_register(L, "raw_apply_impulse", raw_apply_impulse);
		bench_run_lua(L, SCRIPT);
		lua_getglobal(L, "body");
		lua_pushlightuserdata(L, tolua_tousertype(L, -1, nullptr));
		lua_setglobal(L, "raw_body");
		lua_pop(L, 1);
	}
	~ScriptBodies() {
		lua_getglobal(L, "body");
		memdelete(static_cast<RigidBody *>(tolua_tousertype(L, -1, nullptr)));
		lua_close(L);
	}

	void set_number(const char *p_name, double p_value) { bench_set_number(L, p_name, p_value); }
	template <class T>
	void call(const char *p_name, T p_argument) { bench_call(L, p_name, p_argument); }
};

void calls(benchmark::State &p_state, const char *p_function) {
	ScriptBodies script;
	for (auto _ : p_state)
		script.call(p_function, CALL_LOOPS);
}

void bound_calls(benchmark::State &p_state) {
	calls(p_state, "bound_calls");
}

void raw_calls(benchmark::State &p_state) {
	calls(p_state, "raw_calls");
}

void script_world(benchmark::State &p_state, const char *p_kind) {
	ScriptBodies script;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		script.call("build", p_kind);
		p_state.ResumeTiming();
		script.call("run", STEPS);
		p_state.PauseTiming();
		script.call("tear_down", 0);
		p_state.ResumeTiming();
	}
}

void script_spheres(benchmark::State &p_state) {
	script_world(p_state, "script");
}

void plain_spheres(benchmark::State &p_state) {
	script_world(p_state, "plain");
}

// p_never_sleep keeps Bullet's resting spheres simulated, as the engine's
// are: a contact wakes an engine body in every step it touches something.
void peer_spheres(benchmark::State &p_state, bool p_never_sleep) {
	btSphereShape sphere(RADIUS);
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::unique_ptr<BulletPeerWorld> scene(new BulletPeerWorld);
		for (int i = 0; i < SPHERES; i++)
			scene->add_body(&sphere, (i % SIDE) * SPACING, DROP_HEIGHT, (i / SIDE) * SPACING, p_never_sleep);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++)
			scene->world.stepSimulation(1.0f / 60, 0);
		p_state.PauseTiming();
		scene.reset();
		p_state.ResumeTiming();
	}
}

void peer_world(benchmark::State &p_state) {
	peer_spheres(p_state, false);
}

void peer_world_awake(benchmark::State &p_state) {
	peer_spheres(p_state, true);
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	TimePosix clock; // the step times its phases
	IAPI_Persist *persist = memnew(IAPI_Persist); // engine objects get their ids from it
	BroadPhaseBasic::make_default();
	for (auto entry : { std::make_pair("bound_calls", bound_calls), std::make_pair("raw_calls", raw_calls) })
		benchmark::RegisterBenchmark(entry.first, entry.second)->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
	for (auto entry : { std::make_pair("script_spheres", script_spheres), std::make_pair("plain_spheres", plain_spheres), std::make_pair("peer_world", peer_world),
			 std::make_pair("peer_world_awake", peer_world_awake) })
		benchmark::RegisterBenchmark(entry.first, entry.second)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME); // set-up pauses the clock; CPU time keeps other load out
	bench_run(argc, argv, reporter);
	reporter.print_ratio("bound body calls/hand-written Lua C API calls, a million (target 1.5 or less)", "bound_calls", "raw_calls");
	reporter.print_ratio("Lua__RigidBody spheres/plain RigidBodies, 200, 600 steps (target 1.2 or less)", "script_spheres", "plain_spheres");
	reporter.print_ratio("Lua__RigidBody spheres/Bullet, 200, 600 steps (target 1.3 or less)", "script_spheres", "peer_world");
	reporter.print_ratio("Lua__RigidBody spheres/Bullet kept awake, 200, 600 steps (no target)", "script_spheres", "peer_world_awake");
	memdelete(persist);
	return 0;
}
