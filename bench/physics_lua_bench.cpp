// Physics driven from Lua. First, 200 spheres on a floor built by a script
// as RigidBodyNodes over a CollisionNode plane and stepped 600 times by 1/60
// s through the scene main loop's iteration, called from Lua; the peer is
// Bullet's discrete dynamics world with the same spheres and ground, whose
// transforms are copied out every step as the nodes take theirs (target 1.0
// or less), and, for scale, against the same Bullet world with its spheres
// kept awake (the engine's resting spheres never sleep: a contact wakes a
// body in every step it touches something). Second, the same world with
// 200 static obstacles under the spheres, made by a script class over
// Lua__StaticBody that overrides nothing, against plain StaticBodies: what
// the override lookups cost a step (target 1.3 or less).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "bullet_peer_world.h"
#include "drivers/posix/time_posix.h"
#include "lua_bench_state.h"
#include "physics/broad_phase_basic.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int SPHERES = 200;
const int STEPS = 600;
const int SIDE = 20; // spheres per row of the grid
const float SPACING = 1.5f;
const float RADIUS = 0.5f;
const float DROP_HEIGHT = 3;

// The scene, built by the script. obstacles: "none", "plain" or "script".
const char *const SCENE = R"(
class("Obstacle", Lua__StaticBody)
local makers = {
	plain = function(v) return StaticBody:new(v) end,
	script = function(v) return Obstacle:new(v) end,
}
function build(p_obstacles)
	loop = SceneMainLoop:new()
	loop:set_process_flags(Node.MODE_FLAG_GAME)
	root = SceneNode:new()
	local floor = CollisionNode:new()
	floor:set_volume(PlaneVolume:new())
	root:add_child(floor)
	local ball = SphereVolume:new(RADIUS)
	obstacles = {}
	for i = 0, SPHERES - 1 do
		local x, z = (i % SIDE) * SPACING, math.floor(i / SIDE) * SPACING
		local node = RigidBodyNode:new()
		node:set_global_matrix(Matrix4():load_translate(x, DROP_HEIGHT, z))
		node:set_volume(ball)
		root:add_child(node)
		local make = makers[p_obstacles]
		if make then
			local obstacle = make(ball)
			obstacle:teleport(Matrix4():load_translate(x + 0.3, RADIUS, z))
			loop:get_physics():register_body(obstacle)
			table.insert(obstacles, obstacle)
		end
	end
	loop:set_scene_tree(root)
end
function run(p_steps)
	for i = 1, p_steps do
		loop:iteration(1 / 60)
	end
end
function tear_down()
	loop:set_scene_tree(nil)
	loop:delete()
	root:delete()
	for _, o in ipairs(obstacles) do
		o:delete()
	end
	collectgarbage()
end
)";

struct ScriptScene {
	lua_State *L;

	ScriptScene() {
		L = bench_lua_state();
		set_number("SPHERES", SPHERES);
		set_number("SIDE", SIDE);
		set_number("SPACING", SPACING);
		set_number("RADIUS", RADIUS);
		set_number("DROP_HEIGHT", DROP_HEIGHT);
		bench_run_lua(L, SCENE);
	}
	~ScriptScene() { lua_close(L); }

	void set_number(const char *p_name, double p_value) { bench_set_number(L, p_name, p_value); }
	template <class T>
	void call(const char *p_name, T p_argument) { bench_call(L, p_name, p_argument); }
};

void script_world(benchmark::State &p_state, const char *p_obstacles) {
	ScriptScene scene;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		scene.call("build", p_obstacles);
		p_state.ResumeTiming();
		scene.call("run", STEPS);
		p_state.PauseTiming();
		scene.call("tear_down", 0);
		p_state.ResumeTiming();
	}
}

void lua_spheres(benchmark::State &p_state) {
	script_world(p_state, "none");
}

void plain_obstacles(benchmark::State &p_state) {
	script_world(p_state, "plain");
}

void script_obstacles(benchmark::State &p_state) {
	script_world(p_state, "script");
}

// p_never_sleep keeps Bullet's resting spheres simulated, as the engine's
// are: a contact wakes an engine body in every step it touches something.
void peer_spheres(benchmark::State &p_state, bool p_never_sleep) {
	btSphereShape sphere(RADIUS);
	std::vector<btTransform> transforms(SPHERES);
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::unique_ptr<BulletPeerWorld> scene(new BulletPeerWorld);
		for (int i = 0; i < SPHERES; i++)
			scene->add_body(&sphere, (i % SIDE) * SPACING, DROP_HEIGHT, (i / SIDE) * SPACING, p_never_sleep);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++) {
			scene->world.stepSimulation(1.0f / 60, 0);
			for (int b = 0; b < SPHERES; b++)
				transforms[b] = scene->bodies[b]->getWorldTransform();
		}
		benchmark::DoNotOptimize(transforms.data());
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
	for (auto entry : { std::make_pair("lua_spheres", lua_spheres), std::make_pair("peer_world", peer_world),
				 std::make_pair("peer_world_awake", peer_world_awake),
				 std::make_pair("plain_obstacles", plain_obstacles), std::make_pair("script_obstacles", script_obstacles) })
		benchmark::RegisterBenchmark(entry.first, entry.second)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME); // set-up pauses the clock; CPU time keeps other load out
	bench_run(argc, argv, reporter);
	reporter.print_ratio("Lua-driven scene/Bullet, 200 spheres, 600 steps (target 1.0 or less)", "lua_spheres", "peer_world");
	reporter.print_ratio("Lua-driven scene/Bullet kept awake, 200 spheres, 600 steps (no target)", "lua_spheres", "peer_world_awake");
	reporter.print_ratio("Lua__StaticBody obstacles/plain StaticBodies, 200 (target 1.3 or less)", "script_obstacles", "plain_obstacles");
	memdelete(persist);
	return 0;
}
