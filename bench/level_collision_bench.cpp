// A level's collision body against Bullet with one static box per cell:
// 100 spheres of radius 0.5 resting on a 10 × 10 floor of box cells (cell
// size 2, floor height 2), stepped at 1/60 s with 10 solver iterations and
// no sleeping on either side. Prints the engine's time per step over
// Bullet's (target 1.0).

#include "bench_support.h"

#include "collision/convex_polygon_volume.h"
#include "collision/sphere_volume.h"
#include "drivers/posix/time_posix.h"
#include "game3/map_collision.h"
#include "physics/broad_phase_basic.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "types/iapi/iapi_persist.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

const float STEP = 1.0f / 60;
const int SIDE = 10; // cells per side, one sphere on each
const float CELL = 2;

Vector3 resting_place(int p_index) {
	return Vector3((p_index % SIDE) * CELL + CELL / 2, CELL + 0.5f, (p_index / SIDE) * CELL + CELL / 2);
}

class AwakeBody : public RigidBody {
public:
	explicit AwakeBody(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) { keep_plain_impulses(); }
	bool can_freeze() const override { return false; }
};

// The block of a box cell in cell space: centred on the cell, y 0..2.
IRef<Volume> cell_block() {
	const Plane planes[6] = {
		Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
		Plane(Vector3(0, 1, 0), 2), Plane(Vector3(0, -1, 0), 0),
		Plane(Vector3(0, 0, 1), 1), Plane(Vector3(0, 0, -1), 1)
	};
	return IRef<Volume>(memnew(ConvexPolygonVolume(planes, 6)));
}

void engine_level(benchmark::State &p_state) {
	Zennavold::MapData data;
	Zennavold::FloorThemeModel box;
	box.volume = cell_block();
	Zennavold::Cell cell;
	cell.floor_theme = Uint16(data.add_floor(box));
	cell.floor_orientation = 0;
	IRef<Zennavold::Map> map = memnew(Zennavold::Map(CELL, CELL, 1, SIDE, SIDE));
	for (int c = 0; c < SIDE; c++)
		for (int r = 0; r < SIDE; r++)
			map->set_cell(0, c, r, cell);
	Physics world(10);
	Zennavold::MapCollision level(&data, map);
	world.register_body(&level);
	IRef<Volume> ball = memnew(SphereVolume(0.5));
	std::vector<std::unique_ptr<AwakeBody, void (*)(AwakeBody *)> > bodies;
	for (int i = 0; i < SIDE * SIDE; i++) {
		bodies.emplace_back(memnew(AwakeBody(ball)), [](AwakeBody *p_body) { memdelete(p_body); });
		Matrix4 at;
		bodies.back()->set_transform(at.load_translate(resting_place(i)));
		world.register_body(bodies.back().get());
	}
	for (int i = 0; i < 60; i++) // pairs made, contacts settled
		world.process(STEP);
	for (auto _ : p_state)
		world.process(STEP);
	for (auto &b : bodies)
		world.remove_body(b.get());
	world.remove_body(&level);
}

void peer_boxes(benchmark::State &p_state) {
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher(&configuration);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
	world.setGravity(btVector3(0, -9.8f, 0));
	world.getSolverInfo().m_numIterations = 10;
	btBoxShape block(btVector3(CELL / 2, CELL / 2, CELL / 2));
	btSphereShape sphere(0.5);
	std::vector<std::unique_ptr<btRigidBody> > cells, bodies;
	for (int i = 0; i < SIDE * SIDE; i++) {
		btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &block);
		info.m_startWorldTransform.setOrigin(btVector3((i % SIDE) * CELL + CELL / 2, CELL / 2, (i / SIDE) * CELL + CELL / 2));
		cells.emplace_back(new btRigidBody(info));
		world.addRigidBody(cells.back().get());
	}
	btVector3 inertia;
	sphere.calculateLocalInertia(1, inertia);
	for (int i = 0; i < SIDE * SIDE; i++) {
		btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &sphere, inertia);
		Vector3 at = resting_place(i);
		info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
		bodies.emplace_back(new btRigidBody(info));
		bodies.back()->setActivationState(DISABLE_DEACTIVATION);
		world.addRigidBody(bodies.back().get());
	}
	for (int i = 0; i < 60; i++)
		world.stepSimulation(STEP, 0);
	for (auto _ : p_state)
		world.stepSimulation(STEP, 0);
	for (auto &b : bodies)
		world.removeRigidBody(b.get());
	for (auto &c : cells)
		world.removeRigidBody(c.get());
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	TimePosix clock; // the step times its phases
	IAPI_Persist *persist = memnew(IAPI_Persist); // owns the volumes' and level's records
	BroadPhaseBasic::make_default();
	benchmark::RegisterBenchmark("engine_level", engine_level);
	benchmark::RegisterBenchmark("peer_boxes", peer_boxes);
	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	reporter.print_ratio("engine level body/Bullet box per cell step, 100 spheres", "engine_level", "peer_boxes");
	memdelete(persist);
	return 0;
}
