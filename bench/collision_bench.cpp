// Collision queries against Bullet on the same shapes: contact generation
// for sphere-sphere, sphere-plane and pill-pill placements through the
// separator registry, and segment casts at spheres and pills. Prints the
// engine's time over Bullet's for each (target 1.0).

#include "bench_support.h"

#include "collision/pill_pill_separator.h"
#include "collision/pill_volume.h"
#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "drivers/posix/time_posix.h"
#include "types/math/math_funcs.h"

#include <btBulletCollisionCommon.h>

#include <vector>

namespace {

// Times the same collision queries through the engine and through Bullet. Seeded random placements
// are made once, each stored as an engine matrix and as a Bullet transform, and one benchmark
// iteration runs a whole list of 100,000. Contact tests hold the first shape at the origin and
// move the second, while casts hold the shape still and move the segment. Counters gather the
// results so that the work can't be optimized away. Main registers everything, runs it, and then
// pairs the timings by name.
const int PLACEMENTS = 100000;

struct Placement {
	Matrix4 engine;
	btTransform peer;
};

float random_in(float p_from, float p_to) {
	return float(Math::random(p_from, p_to));
}

// The same placement for both sides: a position in the box and, when asked,
// a random turn.
Placement place(const Vector3 &p_lo, const Vector3 &p_hi, bool p_turn) {
	// Which draw lands in which coordinate is up to the compiler, as argument order is
	// unspecified. Both sides take the finished vector, so they still agree.
	Vector3 at(random_in(p_lo.x, p_hi.x), random_in(p_lo.y, p_hi.y), random_in(p_lo.z, p_hi.z));
	// The offset shifts z to -0.99..1.01, so that three zero draws still give a vector with a
	// length to normalize.
	Vector3 axis(random_in(-1, 1), random_in(-1, 1), random_in(-1, 1) + 0.01f);
	axis.normalize();
	// Without a turn the angle is 0 and the axis has no effect, though it is still drawn. A turn
	// costs one more draw per placement.
	float angle = p_turn ? random_in(0, 6.28f) : 0;
	Placement p;
	p.engine.load_translate(at);
	p.engine.rotate(axis, angle);
	p.peer.setIdentity();
	p.peer.setOrigin(btVector3(at.x, at.y, at.z));
	p.peer.setRotation(btQuaternion(btVector3(axis.x, axis.y, axis.z), angle));
	return p;
}

std::vector<Placement> placements(const Vector3 &p_lo, const Vector3 &p_hi, bool p_turn) {
	// Seeding here makes each list the same from run to run and independent of the order in which
	// the lists are made.
	Math::seed(12345);
	std::vector<Placement> list;
	for (int i = 0; i < PLACEMENTS; i++)
		list.push_back(place(p_lo, p_hi, p_turn));
	return list;
}

class CountingHandler : public VolumeContactHandler {
public:
	int count = 0;
	// The flag adds 0 or 1, so invalid contacts are reported but not counted.
	void add_contact(const Vector3 *p_points, bool p_valid) override { count += p_valid; }
};

struct CountingCallback : public btCollisionWorld::ContactResultCallback {
	int count = 0;
	btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *, int, int, const btCollisionObjectWrapper *, int, int) override {
		count++;
		return 0;
	}
};

// The engine's registry as the broad phase fills it.
struct EngineSide {
	// The separators are registered by address. Declared before the manager, they are destroyed
	// after it.
	PillPillSeparator pill_pill;
	PlaneSeparator plane;
	SphereSeparator sphere;
	VolumeSeparatorManager manager;
	EngineSide() {
		manager.register_separator(&pill_pill);
		manager.register_separator(&plane);
		manager.register_separator(&sphere);
	}
};

// A collision world holding two objects, as contactPairTest needs.
struct PeerSide {
	// The order of these members matters: the dispatcher is built from the configuration, and the
	// world from all three.
	btDefaultCollisionConfiguration configuration;
	btCollisionDispatcher dispatcher{ &configuration };
	btDbvtBroadphase broadphase;
	btCollisionWorld world{ &dispatcher, &broadphase, &configuration };
	btCollisionObject a, b;
	PeerSide(btCollisionShape *p_a, btCollisionShape *p_b) {
		a.setCollisionShape(p_a);
		b.setCollisionShape(p_b);
		// The shapes must be set by now, because Bullet asks an object's shape for its bounds when
		// the object is added.
		world.addCollisionObject(&a);
		world.addCollisionObject(&b);
	}
};

// The registry is built before the loop and so isn't timed. An iteration's time is that of all the
// placements, not of one pair.
void engine_pairs(benchmark::State &p_state, const Volume &p_a, const Volume &p_b, const std::vector<Placement> &p_places) {
	EngineSide side;
	Matrix4 origin;
	for (auto _ : p_state) {
		CountingHandler handler;
		for (const Placement &p : p_places)
			side.manager.separate(p_a, origin, p_b, p.engine, &handler);
		benchmark::DoNotOptimize(handler.count);
	}
}

void peer_pairs(benchmark::State &p_state, btCollisionShape *p_a, btCollisionShape *p_b, const std::vector<Placement> &p_places) {
	PeerSide side(p_a, p_b);
	for (auto _ : p_state) {
		CountingCallback callback;
		for (const Placement &p : p_places) {
			// Only b moves; a keeps the identity transform it was constructed with.
			// contactPairTest goes straight to the algorithm for the two objects, so the broad
			// phase needs no update after the move.
			side.b.setWorldTransform(p.peer);
			side.world.contactPairTest(&side.a, &side.b, callback);
		}
		benchmark::DoNotOptimize(callback.count);
	}
}

// Segments from above the shape down through a random point near it.
void engine_casts(benchmark::State &p_state, const Volume &p_volume, const std::vector<Placement> &p_places) {
	Matrix4 origin;
	for (auto _ : p_state) {
		int hits = 0;
		for (const Placement &p : p_places) {
			// The segment starts 5 above the placement and ends at it. For the unit sphere, an end
			// at (0.5, 0, 0) hits on the way down at y = 0.87, an end at (2, 0, 0) passes beside
			// it, and an end at (0, 2, 0) stops above it.
			Vector3 end = p.engine.get_translation(), from = end + Vector3(0, 5, 0), point, normal;
			hits += p_volume.intersect_segment(origin, from, end, point, normal);
		}
		benchmark::DoNotOptimize(hits);
	}
}

void peer_casts(benchmark::State &p_state, btCollisionShape *p_shape, const std::vector<Placement> &p_places) {
	// rayTestSingle is static, so a bare object without a world is enough.
	btCollisionObject object;
	object.setCollisionShape(p_shape);
	btTransform origin;
	origin.setIdentity();
	for (auto _ : p_state) {
		int hits = 0;
		for (const Placement &p : p_places) {
			btTransform to = p.peer, from;
			// The turn is dropped because the engine's cast uses only the placement's translation.
			to.setRotation(btQuaternion::getIdentity());
			from = to;
			from.setOrigin(to.getOrigin() + btVector3(0, 5, 0));
			btCollisionWorld::ClosestRayResultCallback callback(from.getOrigin(), to.getOrigin());
			btCollisionWorld::rayTestSingle(from, to, &object, p_shape, origin, callback);
			hits += callback.hasHit();
		}
		benchmark::DoNotOptimize(hits);
	}
}

// The shapes and lists are static because the lambdas run later, from bench_run, when this
// function has returned. Being static, they also need no capture.
void register_benchmarks() {
	static SphereVolume sphere(1);
	static PillVolume pill(2, 0.5f);
	static PlaneVolume plane;
	static btSphereShape peer_sphere(1);
	// Bullet takes the radius first, then the distance between the cap centres, so this capsule is
	// 2 + 2 × 0.5 = 3 long.
	static btCapsuleShape peer_pill(0.5f, 2);
	static btStaticPlaneShape peer_plane(btVector3(0, 1, 0), 0);
	// Two unit balls touch up to a centre distance of 2, so this box mixes hits and misses: (1, 1,
	// 1) is 1.73 away, (2, 2, 0) is 2.83.
	static std::vector<Placement> near_ball = placements(Vector3(-2.5f, -2.5f, -2.5f), Vector3(2.5f, 2.5f, 2.5f), false);
	// A unit ball reaches the plane y = 0 when its centre is at 1 or lower, which is 1.5 of the 2
	// units of height drawn from.
	static std::vector<Placement> over_plane = placements(Vector3(-50, -0.5f, -50), Vector3(50, 1.5f, 50), false);
	static std::vector<Placement> near_pill = placements(Vector3(-2, -2, -2), Vector3(2, 2, 2), true);

	// Each pair must share the part of its name after "engine_" and "peer_", since main looks the
	// results up by it.
	benchmark::RegisterBenchmark("engine_sphere_sphere", [](benchmark::State &s) { engine_pairs(s, sphere, sphere, near_ball); });
	benchmark::RegisterBenchmark("peer_sphere_sphere", [](benchmark::State &s) { peer_pairs(s, &peer_sphere, &peer_sphere, near_ball); });
	benchmark::RegisterBenchmark("engine_plane_sphere", [](benchmark::State &s) { engine_pairs(s, plane, sphere, over_plane); });
	benchmark::RegisterBenchmark("peer_plane_sphere", [](benchmark::State &s) { peer_pairs(s, &peer_plane, &peer_sphere, over_plane); });
	benchmark::RegisterBenchmark("engine_pill_pill", [](benchmark::State &s) { engine_pairs(s, pill, pill, near_pill); });
	benchmark::RegisterBenchmark("peer_pill_pill", [](benchmark::State &s) { peer_pairs(s, &peer_pill, &peer_pill, near_pill); });
	benchmark::RegisterBenchmark("engine_cast_sphere", [](benchmark::State &s) { engine_casts(s, sphere, near_ball); });
	benchmark::RegisterBenchmark("peer_cast_sphere", [](benchmark::State &s) { peer_casts(s, &peer_sphere, near_ball); });
	benchmark::RegisterBenchmark("engine_cast_pill", [](benchmark::State &s) { engine_casts(s, pill, near_pill); });
	benchmark::RegisterBenchmark("peer_cast_pill", [](benchmark::State &s) { peer_casts(s, &peer_pill, near_pill); });
}

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	// The clock has to live until bench_run returns, as the separators run inside it.
	TimePosix clock; // the separators time themselves
	register_benchmarks();
	RatioReporter reporter(RatioReporter::BEST);
	bench_run(argc, argv, reporter);
	// A newly registered pair needs its name here too, or its ratio isn't printed.
	for (const char *name : { "sphere_sphere", "plane_sphere", "pill_pill", "cast_sphere", "cast_pill" })
		reporter.print_ratio(std::string("engine/Bullet ") + name, std::string("engine_") + name, std::string("peer_") + name);
	return 0;
}
