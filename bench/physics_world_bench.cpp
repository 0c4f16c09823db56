// Physics steps against Bullet's discrete dynamics world on the same scene:
// 100, 500 and 1000 unit spheres at rest on a plane, stepped at 1/60 s with
// 10 solver iterations and no sleeping on either side. Prints the engine's
// time per step over Bullet's (target 1.0 at 100 and 500).

#include "bench_support.h"

#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "drivers/posix/time_posix.h"
#include "physics/broad_phase_basic.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"
#include "types/iapi/iapi_persist.h"

#include "bullet_peer_world.h"

#include <memory>
#include <vector>

namespace {

const float STEP = 1.0f / 60;
const float SPACING = 2.5f;

// Where sphere i rests: a square grid on the plane, centres at y = 1.
Vector3 resting_place(int p_index, int p_count) {
	int side = int(ceilf(sqrtf(float(p_count))));
	return Vector3((p_index % side) * SPACING, 1, (p_index / side) * SPACING);
}

// A rigid body that stays awake, as Bullet's bodies do here.
class AwakeBody : public RigidBody {
public:
	explicit AwakeBody(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) { keep_plain_impulses(); }
	bool can_freeze() const override { return false; }
};

void engine_world(benchmark::State &p_state) {
	int count = int(p_state.range(0));
	Physics world(10);
	StaticBody ground(memnew(PlaneVolume));
	ground.teleport(Matrix4());
	world.register_body(&ground);
	IRef<Volume> ball = memnew(SphereVolume(1));
	std::vector<std::unique_ptr<AwakeBody, void (*)(AwakeBody *)> > bodies;
	for (int i = 0; i < count; i++) {
		bodies.emplace_back(memnew(AwakeBody(ball)), [](AwakeBody *p_body) { memdelete(p_body); });
		Matrix4 at;
		bodies.back()->set_transform(at.load_translate(resting_place(i, count)));
		world.register_body(bodies.back().get());
	}
	for (int i = 0; i < 60; i++) // pairs made, contacts settled
		world.process(STEP);
	for (auto _ : p_state)
		world.process(STEP);
	for (auto &b : bodies)
		world.remove_body(b.get());
}

void peer_world(benchmark::State &p_state) {
	int count = int(p_state.range(0));
	btSphereShape sphere(1);
	BulletPeerWorld peer;
	for (int i = 0; i < count; i++) {
		Vector3 at = resting_place(i, count);
		peer.add_body(&sphere, at.x, at.y, at.z, true);
	}
	peer.time_settled_steps(p_state, STEP);
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	TimePosix clock; // the step times its phases
	IAPI_Persist *persist = memnew(IAPI_Persist); // owns the volumes' records
	BroadPhaseBasic::make_default();
	for (int n : { 100, 500, 1000 }) {
		benchmark::RegisterBenchmark("engine_world", engine_world)->Arg(n);
		benchmark::RegisterBenchmark("peer_world", peer_world)->Arg(n);
	}
	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	for (const char *n : { "100", "500", "1000" })
		reporter.print_ratio(std::string("engine/Bullet step, ") + n + " spheres", std::string("engine_world/") + n, std::string("peer_world/") + n);
	memdelete(persist);
	return 0;
}
