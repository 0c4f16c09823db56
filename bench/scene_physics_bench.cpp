// Physics in the scene against Bullet: 1000 spheres dropped from 3 units on
// a grid onto a floor and followed for 120 steps of 1/60 s. The engine side
// is RigidBodyNode spheres over a CollisionNode plane run by whole scene
// main loop iterations (physics and post phases); Bullet steps the same
// spheres and ground and copies their transforms into an array. Both sides
// keep their own sleeping rules. Prints the engine's time over Bullet's
// (target at most 2.0, that is at least half Bullet's steps per second) and
// the node phases' share of an iteration (target at most 0.20), taken from
// the same scene stepped through the world alone.

#include "bench_support.h"

#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "physics/physics.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/collision_node.h"
#include "scene/nodes/rigid_body_node.h"
#include "scene/nodes/scene_node.h"
#include "types/iapi/iapi_persist.h"

#include "bullet_peer_world.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

const float STEP = 1.0f / 60;
const int STEPS = 120;
const int SPHERES = 1000;
const float SPACING = 2.5f;

Vector3 drop_place(int p_index) {
	int side = int(ceilf(sqrtf(float(SPHERES))));
	return Vector3((p_index % side) * SPACING, 3, (p_index / side) * SPACING);
}

// The scene of the run: a loop whose tree holds the floor and the spheres.
class DropScene {
	SceneMainLoop *loop;
	IRef<SceneNode> root;

public:
	DropScene() :
			loop(memnew(SceneMainLoop)), root(memnew(SceneNode)) {
		IRef<CollisionNode> floor = memnew(CollisionNode);
		floor->set_volume(IRef<Volume>(memnew(PlaneVolume(Plane(Vector3(0, 1, 0), 0)))));
		root->add_child(floor);
		IRef<Volume> ball = memnew(SphereVolume(1));
		for (int i = 0; i < SPHERES; i++) {
			IRef<RigidBodyNode> sphere = memnew(RigidBodyNode);
			Matrix4 at;
			sphere->set_global_matrix(at.load_translate(drop_place(i)));
			sphere->set_volume(ball);
			root->add_child(sphere);
		}
		loop->set_scene_tree(root);
		loop->set_process_flags(Node::MODE_FLAG_GAME);
	}
	SceneMainLoop *get_loop() const { return loop; }
	~DropScene() {
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		memdelete(loop);
	}
};

void scene_loop(benchmark::State &p_state) {
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::unique_ptr<DropScene> scene(new DropScene);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++)
			scene->get_loop()->iteration(STEP);
		p_state.PauseTiming();
		scene.reset();
		p_state.ResumeTiming();
	}
}

void world_alone(benchmark::State &p_state) {
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::unique_ptr<DropScene> scene(new DropScene);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++)
			scene->get_loop()->get_physics()->process(STEP);
		p_state.PauseTiming();
		scene.reset();
		p_state.ResumeTiming();
	}
}

// Bullet's world with the same ground and spheres.
struct BulletDrop {
	btSphereShape sphere{ 1 };
	BulletPeerWorld peer;

	BulletDrop() {
		for (int i = 0; i < SPHERES; i++) {
			Vector3 at = drop_place(i);
			peer.add_body(&sphere, at.x, at.y, at.z, false);
		}
	}
};

void peer_world(benchmark::State &p_state) {
	std::vector<btTransform> transforms(SPHERES);
	for (auto _ : p_state) {
		p_state.PauseTiming();
		std::unique_ptr<BulletDrop> drop(new BulletDrop);
		p_state.ResumeTiming();
		for (int i = 0; i < STEPS; i++) {
			drop->peer.world.stepSimulation(STEP, 0);
			for (int b = 0; b < SPHERES; b++)
				transforms[b] = drop->peer.bodies[b]->getWorldTransform();
		}
		benchmark::DoNotOptimize(transforms.data());
		p_state.PauseTiming();
		drop.reset();
		p_state.ResumeTiming();
	}
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	TimePosix clock; // the step times its phases
	IAPI_Persist *persist = memnew(IAPI_Persist); // owns the nodes' and volumes' records
	BroadPhaseBasic::make_default();
	benchmark::RegisterBenchmark("scene_loop", scene_loop)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("world_alone", world_alone)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("peer_world", peer_world)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME); // set-up pauses the clock; CPU time keeps other load out
	bench_run(argc, argv, reporter);
	reporter.print_ratio("engine scene loop/Bullet step, 1000 dropped spheres", "scene_loop", "peer_world");
	double whole = reporter.time("scene_loop");
	double world = reporter.time("world_alone");
	if (whole > 0 && world > 0)
		printf("ratio node phases' share of an iteration: %.2f\n", (whole - world) / whole);
	memdelete(persist);
	return 0;
}
