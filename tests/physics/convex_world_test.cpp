#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/face_set.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "physics/narrow_pair.h"
#include "physics/pair_schedule.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <memory>

namespace {

struct ConvexBodyDeleter {
	void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
};
typedef std::unique_ptr<PhysicsBody, ConvexBodyDeleter> OwnedBody;

class ConvexWorldTest : public PhysicsTest {
protected:
	Physics world;
	std::vector<OwnedBody> bodies;

	// The bodies hold their volumes, which must go before the records do.
	void TearDown() override {
		bodies.clear();
		PhysicsTest::TearDown();
	}

	template <class T>
	T *add(T *p_body) {
		bodies.emplace_back(p_body);
		world.register_body(p_body);
		return p_body;
	}

	StaticBody *add_static(Volume *p_volume) {
		StaticBody *body = add(memnew(StaticBody(p_volume)));
		body->teleport(Matrix4());
		return body;
	}

	RigidBody *add_rigid(Volume *p_volume, const Vector3 &p_at) {
		RigidBody *body = add(memnew(RigidBody(1, p_volume)));
		body->set_transform(translated(p_at.x, p_at.y, p_at.z));
		return body;
	}

	void run(float p_seconds) {
		for (int i = 0; i < int(p_seconds * 60 + 0.5f); i++)
			world.process(1.0f / 60);
	}
};

// A flat grid of p_cells × p_cells squares, two triangles each, facing up.
DVector<Face3> ground_grid(int p_cells, float p_size) {
	std::vector<Face3> faces;
	for (int i = 0; i < p_cells; i++)
		for (int j = 0; j < p_cells; j++) {
			float x = i * p_size - p_cells * p_size / 2, z = j * p_size - p_cells * p_size / 2;
			Vector3 a(x, 0, z), b(x + p_size, 0, z), c(x, 0, z + p_size), d(x + p_size, 0, z + p_size);
			faces.push_back(Face3(a, b, c)); // (c2 − c0) × (c1 − c0) is +y
			faces.push_back(Face3(b, d, c));
		}
	return faces_of(faces);
}

// Solved through its calls, so its pairs never share a solver pass.
class SolvedByCalls : public RigidBody {
public:
	int impulses = 0;

	explicit SolvedByCalls(Volume *p_volume) :
			RigidBody(1, p_volume) {}
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
		impulses++;
		RigidBody::apply_impulse(p_position, p_impulse);
	}
};

// Boxes and balls sliding and spinning apart (their pairs share passes,
// with four contacts beside one), a stack of four and two balls leaning on
// each other (pairs that may not share a pass, but whose passes go in
// waves: a lower pair's next pass beside a higher pair's pass).
void build_busy_scene(Physics &p_world, std::vector<OwnedBody> &r_bodies, bool p_by_calls) {
	StaticBody *ground = memnew(StaticBody(memnew(PlaneVolume)));
	ground->teleport(Matrix4());
	r_bodies.emplace_back(ground);
	const struct {
		bool box;
		Vector3 at, linear, angular;
	} placements[] = {
		{ true, Vector3(0, 0.5f, 0), Vector3(2, 0, 0), Vector3(0, 1, 0) },
		{ false, Vector3(4, 0.5f, 0), Vector3(0, 0, -3), Vector3() },
		{ true, Vector3(8, 0.5f, 0), Vector3(-1, 0, 1), Vector3(0, -2, 0.5f) },
		{ true, Vector3(12, 0.5f, 0), Vector3(0.5f, 0, 0), Vector3() },
		{ false, Vector3(16, 0.5f, 0), Vector3(1, 0, 1), Vector3(3, 0, 0) },
		{ true, Vector3(0, 0.5f, 8), Vector3(), Vector3() },
		{ true, Vector3(0.2f, 1.5f, 8), Vector3(0.3f, 0, 0), Vector3() },
		{ true, Vector3(0.1f, 2.5f, 8), Vector3(0, 0, -0.2f), Vector3(0, 0.5f, 0) },
		{ true, Vector3(0.3f, 3.5f, 8), Vector3(-0.2f, 0, 0), Vector3() },
		{ false, Vector3(8, 0.5f, 8), Vector3(1, 0, 0), Vector3() },
		{ false, Vector3(8.9f, 0.5f, 8.1f), Vector3(-1, 0, 0), Vector3() },
	};
	for (const auto &p : placements) {
		Volume *volume = p.box ? static_cast<Volume *>(memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f)))) : memnew(SphereVolume(0.5f));
		RigidBody *body = p_by_calls ? memnew(SolvedByCalls(volume)) : memnew(RigidBody(1, volume));
		body->set_transform(translated(p.at.x, p.at.y, p.at.z));
		body->set_linear_velocity(p.linear);
		body->set_angular_velocity(p.angular);
		r_bodies.emplace_back(body);
	}
	for (OwnedBody &b : r_bodies)
		p_world.register_body(b.get());
}

int lone_pairs(Physics &p_world) {
	PairSchedule schedule(p_world.get_broad_phase()->get_narrow_pair_list());
	return schedule.get_lone_count();
}

int neighbours_sharing_passes(Physics &p_world) {
	int count = 0;
	List<NarrowPair *> *pairs = p_world.get_broad_phase()->get_narrow_pair_list();
	for (List<NarrowPair *>::Iterator *e = pairs->begin(); e && e->next(); e = e->next())
		count += e->get()->can_solve_beside(*e->next()->get());
	return count;
}

// Pairs solved side by side, and lone pairs taking all their passes at
// once, give bit for bit what solving every pair once per pass gives.
TEST_F(ConvexWorldTest, PairsSharingSolverPassesMoveBodiesAsSolvedOneByOne) {
	Physics by_calls_world;
	std::vector<OwnedBody> by_calls_bodies;
	build_busy_scene(world, bodies, false);
	build_busy_scene(by_calls_world, by_calls_bodies, true);
	int shared = 0, lone = 0, linked = 0;
	for (int step = 0; step < 90; step++) {
		world.process(1.0f / 60);
		by_calls_world.process(1.0f / 60);
		shared = MAX(shared, neighbours_sharing_passes(world));
		lone = MAX(lone, lone_pairs(world));
		linked = MAX(linked, world.get_broad_phase()->get_narrow_pair_list()->size() - lone_pairs(world));
		EXPECT_EQ(neighbours_sharing_passes(by_calls_world), 0);
		EXPECT_EQ(lone_pairs(by_calls_world), 0);
	}
	EXPECT_GE(shared, 3) << "few pairs shared a pass: a weak case";
	EXPECT_GE(lone, 4) << "few lone pairs: a weak case";
	EXPECT_GE(linked, 3) << "few pairs sharing a body: a weak case";
	for (size_t i = 0; i < bodies.size(); i++) {
		Matrix4 shared_passes = bodies[i]->get_transform(), one_by_one = by_calls_bodies[i]->get_transform();
		for (int m = 0; m < 16; m++)
			EXPECT_EQ(shared_passes.m[m], one_by_one.m[m]) << "body " << i << " element " << m;
		for (real_t Vector3::*axis : { &Vector3::x, &Vector3::y, &Vector3::z }) {
			EXPECT_EQ(bodies[i]->get_linear_velocity().*axis, by_calls_bodies[i]->get_linear_velocity().*axis) << "body " << i;
			EXPECT_EQ(bodies[i]->get_angular_velocity().*axis, by_calls_bodies[i]->get_angular_velocity().*axis) << "body " << i;
		}
	}
	by_calls_bodies.clear();
	expect_no_reports();
}

// Solved on copies, the passes of a step end at one that changes no
// impulse (a ball at rest settles in the first passes); a body solved by
// calls may answer otherwise at each call, so it hears every pass of every
// step.
TEST_F(ConvexWorldTest, ABodySolvedByCallsHearsEveryPassOfASettledStep) {
	add_static(memnew(PlaneVolume));
	SolvedByCalls *ball = add(memnew(SolvedByCalls(memnew(SphereVolume(1)))));
	ball->set_transform(translated(0, 1, 0));
	run(1);
	ASSERT_NEAR(ball->get_transform().get_translation().y, 1, 0.01) << "not at rest: a weak case";
	ball->impulses = 0;
	world.process(1.0f / 60);
	EXPECT_GE(ball->impulses, 10);
	expect_no_reports();
}

// A pair is lone when no other pair changes or holds a body it changes;
// static ground, which impulses leave alone, may be under many. A single
// pair solved by calls keeps every pair in the passes' common order.
// Solved on copies, a pair without contacts changes nothing and is left
// out of the passes.
TEST_F(ConvexWorldTest, OnlyPairsSharingNoChangedBodyTakeTheirPassesAtOnce) {
	const struct {
		const char *name;
		std::vector<Vector3> balls; // unit balls on a plane
		bool one_by_calls; // the last ball
		int lone;
	} cases[] = {
		{ "balls apart", { Vector3(0, 0.95f, 0), Vector3(5, 0.95f, 0), Vector3(10, 0.95f, 0) }, false, 3 },
		{ "a ball on a ball, one apart", { Vector3(0, 0.95f, 0), Vector3(0, 2.9f, 0), Vector3(5, 0.95f, 0) }, false, 1 },
		{ "two balls touching, one apart", { Vector3(0, 0.95f, 0), Vector3(1.95f, 0.95f, 0), Vector3(5, 0.95f, 0) }, false, 1 },
		{ "balls apart, one solved by calls", { Vector3(0, 0.95f, 0), Vector3(5, 0.95f, 0), Vector3(10, 0.95f, 0) }, true, 0 },
		// Pairs without contacts take no part: the ball in the air, or
		// beside the resting one within its box, leaves it lone.
		{ "a ball in the air, one resting", { Vector3(0, 5, 0), Vector3(5, 0.95f, 0) }, false, 1 },
		{ "a ball clear of a resting one, in its box", { Vector3(0, 0.95f, 0), Vector3(1.5f, 2.5f, 0) }, false, 1 },
	};
	for (const auto &c : cases) {
		Physics scene;
		std::vector<OwnedBody> owned;
		StaticBody *ground = memnew(StaticBody(memnew(PlaneVolume)));
		ground->teleport(Matrix4());
		owned.emplace_back(ground);
		for (size_t i = 0; i < c.balls.size(); i++) {
			Volume *ball = memnew(SphereVolume(1));
			RigidBody *body = c.one_by_calls && i + 1 == c.balls.size() ? memnew(SolvedByCalls(ball)) : memnew(RigidBody(1, ball));
			body->set_transform(translated(c.balls[i].x, c.balls[i].y, c.balls[i].z));
			owned.emplace_back(body);
		}
		for (OwnedBody &b : owned)
			scene.register_body(b.get());
		scene.process(1.0f / 60); // pairs made
		scene.process(1.0f / 60); // and collided
		EXPECT_EQ(lone_pairs(scene), c.lone) << c.name;
		owned.clear();
	}
	expect_no_reports();
}

// A body solved by calls deletes resting boxes on its first impulse: their
// pairs, grouped for the step's passes, are ended then and solve nothing
// more.
TEST_F(ConvexWorldTest, BodiesDeletedDuringTheSolverPassesAreNotTouchedAgain) {
	class DeletingOnImpulse : public RigidBody {
	public:
		std::vector<PhysicsBody *> victims;
		DeletingOnImpulse() :
				RigidBody(1, memnew(SphereVolume(0.5f))) {}
		void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
			for (PhysicsBody *victim : victims)
				memdelete(victim);
			victims.clear();
			RigidBody::apply_impulse(p_position, p_impulse);
		}
	};
	add_static(memnew(PlaneVolume));
	DeletingOnImpulse *deleter = add(memnew(DeletingOnImpulse));
	deleter->set_transform(translated(0, 0.45f, 0));
	std::vector<PhysicsBody *> victims;
	for (int i = 0; i < 6; i++) {
		RigidBody *victim = memnew(RigidBody(1, memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f)))));
		victim->set_transform(translated(3.0f + 2 * i, 0.45f, 0));
		world.register_body(victim);
		victims.push_back(victim);
	}
	run(0.1f);
	ASSERT_GE(neighbours_sharing_passes(world), 3);
	deleter->victims = victims;
	run(0.1f);
	EXPECT_TRUE(deleter->victims.empty());
	EXPECT_EQ(world.get_body_list_count(), 2);
	expect_no_reports();
}

TEST_F(ConvexWorldTest, AStackOfThreeBoxesStillStandsAfterFiveSeconds) {
	add_static(memnew(PlaneVolume));
	std::vector<RigidBody *> stack;
	for (int i = 0; i < 3; i++)
		stack.push_back(add_rigid(memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f))), Vector3(0, 0.5f + i, 0)));
	run(5);
	for (int i = 0; i < 3; i++) {
		Vector3 at = stack[i]->get_transform().get_translation();
		EXPECT_NEAR(at.x, 0, 0.05) << "box " << i;
		EXPECT_NEAR(at.z, 0, 0.05) << "box " << i;
		EXPECT_NEAR(at.y, 0.5f + i, 0.1) << "box " << i;
	}
	expect_no_reports();
}

TEST_F(ConvexWorldTest, AFastSphereDoesNotPassAThinMeshWall) {
	add_static(memnew(TriangleMeshVolume(faces_of({ Face3(Vector3(0, -10, -10), Vector3(0, 10, -10), Vector3(0, 10, 10)), Face3(Vector3(0, -10, -10), Vector3(0, 10, 10), Vector3(0, -10, 10)) }))));
	RigidBody *ball = add_rigid(memnew(SphereVolume(0.5f)), Vector3(-5, 0, 0));
	ball->set_affected_by_gravity(false);
	ball->set_linear_velocity(Vector3(100, 0, 0));
	run(1);
	EXPECT_LT(ball->get_transform().get_translation().x, 0);
	expect_no_reports();
}

TEST_F(ConvexWorldTest, SpheresRestOnATenThousandTriangleMesh) {
	add_static(memnew(TriangleMeshVolume(ground_grid(71, 1))));
	std::vector<RigidBody *> balls;
	for (int i = 0; i < 10; i++)
		balls.push_back(add_rigid(memnew(SphereVolume(0.5f)), Vector3(i * 3.0f - 15, 2, i * 1.3f - 5)));
	run(4);
	for (RigidBody *ball : balls)
		EXPECT_NEAR(ball->get_transform().get_translation().y, 0.5f, 0.05);
	expect_no_reports();
}

} // namespace
