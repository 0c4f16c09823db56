// Physics steps with convex and concave volumes against Bullet's discrete
// dynamics world on the same scenes (btBoxShape, btBvhTriangleMeshShape),
// stepped at 1/60 s with 10 solver iterations and no sleeping on either
// side. Prints the engine's time per step over Bullet's, each with its
// target: 100 and 500 unit boxes apart on a plane as many steps per second
// as Bullet (a time ratio of 1.0 or less), a stack of 10 boxes and 100
// spheres on a 10,000-triangle mesh 0.7 of Bullet's steps per second (a
// time ratio of 1.43 or less). Then the time of a convex build at the
// builders' caps.

#include "bench_support.h"

#include "collision/convex_polygon_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"
#include "types/iapi/iapi_persist.h"

#include "bullet_peer_world.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const float STEP = 1.0f / 60;
const int MESH_CELLS = 71; // 71 × 71 squares: 10,082 triangles

enum Scene {
	BOXES_APART,
	BOX_STACK,
	SPHERES_ON_MESH,
};

struct Placement {
	Vector3 at;
	bool sphere;
};

std::vector<Placement> placements(Scene p_scene, int p_count) {
	std::vector<Placement> out;
	int side = int(ceilf(sqrtf(float(p_count))));
	for (int i = 0; i < p_count; i++) {
		if (p_scene == BOX_STACK)
			out.push_back({ Vector3(0, 0.5f + i, 0), false });
		else if (p_scene == BOXES_APART)
			out.push_back({ Vector3((i % side) * 2.5f, 0.5f, (i / side) * 2.5f), false });
		else
			out.push_back({ Vector3((i % side) * 2.5f - 12, 0.5f, (i / side) * 2.5f - 12), true });
	}
	return out;
}

// The mesh's corners, two triangles per grid square, facing up.
std::vector<Face3> mesh_faces() {
	std::vector<Face3> faces;
	for (int i = 0; i < MESH_CELLS; i++)
		for (int j = 0; j < MESH_CELLS; j++) {
			float x = i - MESH_CELLS / 2.0f, z = j - MESH_CELLS / 2.0f;
			Vector3 a(x, 0, z), b(x + 1, 0, z), c(x, 0, z + 1), d(x + 1, 0, z + 1);
			faces.push_back(Face3(a, b, c));
			faces.push_back(Face3(b, d, c));
		}
	return faces;
}

class AwakeBody : public RigidBody {
public:
	explicit AwakeBody(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) { keep_plain_impulses(); }
	bool can_freeze() const override { return false; }
};

IRef<Volume> ground_volume(Scene p_scene) {
	if (p_scene != SPHERES_ON_MESH)
		return memnew(PlaneVolume);
	DVector<Face3> faces;
	for (const Face3 &f : mesh_faces())
		faces.push_back(f);
	return memnew(TriangleMeshVolume(faces));
}

// A stack stands for some hundred steps and then topples, on either side
// and at a step that differs between machines and builds; timed for as
// long as the benchmark runs, it would time boxes lying about. Its steps
// are timed from a fresh stack instead: every STACK_ROUND_STEPS timed
// steps the scene is built and settled anew, untimed, on both sides.
const int STACK_ROUND_STEPS = 120;

int round_steps(Scene p_scene) {
	return p_scene == BOX_STACK ? STACK_ROUND_STEPS : 0;
}

// Times one step per iteration of the worlds p_build makes and settles,
// building a new one every p_round_steps steps (never when 0).
template <class World>
void time_rounds(benchmark::State &p_state, int p_round_steps, const std::function<World *()> &p_build, const std::function<void(World *)> &p_step) {
	std::unique_ptr<World> world(p_build());
	int steps = 0;
	for (auto _ : p_state) {
		if (p_round_steps && steps++ == p_round_steps) {
			p_state.PauseTiming();
			world.reset(); // the old scene goes before the new one is made
			world.reset(p_build());
			steps = 1;
			p_state.ResumeTiming();
		}
		p_step(world.get());
	}
}

// The engine's scene: a static ground and awake unit-mass bodies, settled.
struct EngineScene {
	Physics world{ 10 };
	StaticBody ground;
	std::vector<std::unique_ptr<AwakeBody, void (*)(AwakeBody *)> > bodies;

	EngineScene(Scene p_scene, int p_count, const IRef<Volume> &p_ground, const IRef<Volume> &p_box, const IRef<Volume> &p_ball) :
			ground(p_ground) {
		ground.teleport(Matrix4());
		world.register_body(&ground);
		for (const Placement &p : placements(p_scene, p_count)) {
			bodies.emplace_back(memnew(AwakeBody(p.sphere ? p_ball : p_box)), [](AwakeBody *p_body) { memdelete(p_body); });
			Matrix4 at;
			bodies.back()->set_transform(at.load_translate(p.at));
			world.register_body(bodies.back().get());
		}
		for (int i = 0; i < 60; i++)
			world.process(STEP);
	}
	~EngineScene() {
		for (auto &b : bodies)
			world.remove_body(b.get());
		world.remove_body(&ground);
	}
};

void engine_world(benchmark::State &p_state, Scene p_scene) {
	IRef<Volume> ground = ground_volume(p_scene);
	IRef<Volume> box = memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f)));
	IRef<Volume> ball = memnew(SphereVolume(0.5f));
	int count = int(p_state.range(0));
	time_rounds<EngineScene>(
			p_state, round_steps(p_scene), [&]() { return new EngineScene(p_scene, count, ground, box, ball); }, [](EngineScene *p_scene) { p_scene->world.process(STEP); });
}

void peer_world(benchmark::State &p_state, Scene p_scene) {
	btTriangleMesh triangles;
	for (const Face3 &f : mesh_faces())
		triangles.addTriangle(btVector3(f.vertex[0].x, f.vertex[0].y, f.vertex[0].z), btVector3(f.vertex[1].x, f.vertex[1].y, f.vertex[1].z), btVector3(f.vertex[2].x, f.vertex[2].y, f.vertex[2].z));
	btBvhTriangleMeshShape mesh(&triangles, true);
	btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
	btSphereShape sphere(0.5f);
	int count = int(p_state.range(0));
	auto build = [&]() {
		BulletPeerWorld *peer = new BulletPeerWorld(p_scene == SPHERES_ON_MESH ? &mesh : nullptr);
		for (const Placement &p : placements(p_scene, count))
			peer->add_body(p.sphere ? static_cast<btCollisionShape *>(&sphere) : &box, p.at.x, p.at.y, p.at.z, true);
		peer->settle(STEP);
		return peer;
	};
	time_rounds<BulletPeerWorld>(p_state, round_steps(p_scene), build, [](BulletPeerWorld *p_peer) { p_peer->world.stepSimulation(STEP, 0); });
}

// Seconds for a build at each cap: a hull of 128 points on a sphere, and
// the 256 planes of a prism with 254 sides.
void print_build_times_at_caps() {
	DVector<Face3> faces;
	for (int i = 0; i + 3 <= ConvexPolygonVolume::MAX_HULL_POINTS; i += 3) {
		Vector3 p[3];
		for (int c = 0; c < 3; c++) {
			float t = (i + c) * 2.399963f, y = 1 - 2 * (i + c + 0.5f) / ConvexPolygonVolume::MAX_HULL_POINTS;
			float r = sqrtf(1 - y * y);
			p[c] = Vector3(r * cosf(t), y, r * sinf(t));
		}
		faces.push_back(Face3(p[0], p[1], p[2]));
	}
	auto start = std::chrono::steady_clock::now();
	{
		ConvexPolygonVolume hull(faces);
	}
	auto middle = std::chrono::steady_clock::now();
	{
		ConvexPolygonVolume prism(ConvexPolygonVolume::MAX_BUILD_PLANES - 2, 1, 1);
	}
	auto end = std::chrono::steady_clock::now();
	printf("convex build at the caps: hull of %d points %.3f s, %d planes %.3f s\n", (faces.size() * 3), std::chrono::duration<double>(middle - start).count(), int(ConvexPolygonVolume::MAX_BUILD_PLANES), std::chrono::duration<double>(end - middle).count());
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	TimePosix clock;
	IAPI_Persist *persist = memnew(IAPI_Persist);
	BroadPhaseBasic::make_default();
	const char *const as_fast = "(target 1.0 or less)";
	const char *const most_of = "(target 1.43 or less: 0.7 of Bullet's steps per second)";
	const struct {
		const char *name;
		Scene scene;
		int count;
		const char *target;
	} cases[] = {
		{ "boxes_apart", BOXES_APART, 100, as_fast },
		{ "boxes_apart", BOXES_APART, 500, as_fast },
		{ "box_stack", BOX_STACK, 10, most_of },
		{ "spheres_on_mesh", SPHERES_ON_MESH, 100, most_of },
	};
	for (const auto &c : cases) {
		Scene scene = c.scene;
		benchmark::RegisterBenchmark((std::string("engine_") + c.name).c_str(), [scene](benchmark::State &s) { engine_world(s, scene); })->Arg(c.count);
		benchmark::RegisterBenchmark((std::string("peer_") + c.name).c_str(), [scene](benchmark::State &s) { peer_world(s, scene); })->Arg(c.count);
	}
	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	for (const auto &c : cases) {
		std::string id = std::string(c.name) + "/" + std::to_string(c.count);
		reporter.print_ratio("engine/Bullet step, " + id + " " + c.target, "engine_" + id, "peer_" + id);
	}
	print_build_times_at_caps();
	memdelete(persist);
	return 0;
}
