#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "physics/pair_schedule.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct BodyDeleter {
	void operator()(PhysicsBody *p_body) const { memdelete(p_body); }
};
typedef std::unique_ptr<PhysicsBody, BodyDeleter> OwnedBody;

// A world with the bodies it owns (they go before it).
struct OwningWorld {
	Physics world;
	std::vector<OwnedBody> bodies;

	List<NarrowPair *> *pairs() { return world.get_broad_phase()->get_narrow_pair_list(); }
	// Every velocity, bit for bit.
	std::vector<float> velocities() const {
		std::vector<float> v;
		for (const OwnedBody &b : bodies)
			for (const Vector3 &part : { b->get_linear_velocity(), b->get_angular_velocity() })
				v.insert(v.end(), { part.x, part.y, part.z });
		return v;
	}
};

// A world of spheres on a floor: p_lone apart, each alone on the floor,
// and p_stacks towers of two, whose pairs are linked through the lower
// sphere. Stepped a few times, so every pair holds contacts.
struct SphereWorld : OwningWorld {

	SphereWorld(int p_lone, int p_stacks) {
		StaticBody *floor = memnew(StaticBody(memnew(PlaneVolume)));
		floor->teleport(Matrix4());
		add(floor);
		IRef<Volume> ball = memnew(SphereVolume(0.5f));
		for (int i = 0; i < p_lone; i++)
			add(placed(ball, 3.0f * i, 0.5f));
		for (int i = 0; i < p_stacks; i++)
			for (float y : { 0.5f, 1.45f })
				add(placed(ball, 3.0f * i, y, 4));
		for (int i = 0; i < 3; i++)
			world.process(1.0f / 60);
	}

	void add(PhysicsBody *p_body) {
		bodies.emplace_back(p_body);
		world.register_body(p_body);
	}
	static RigidBody *placed(const IRef<Volume> &p_volume, float p_x, float p_y, float p_z = 0) {
		RigidBody *body = memnew(RigidBody(1, p_volume));
		body->set_transform(translated(p_x, p_y, p_z));
		return body;
	}
};

// Impulses leave it alone while it is held (as a script may hold a
// platform still); let go, it takes them on copies.
class HeldBody : public RigidBody {
public:
	bool held = true;

	explicit HeldBody(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) { keep_plain_impulses(); }
	ImpulseHandling get_impulse_handling() const override { return held ? IMPULSES_IGNORED : RigidBody::get_impulse_handling(); }
};

// A column of boxes pressed together without gravity, a held box among
// them: held or not, every pair of the column shares a changed body with
// another, and the passes of the pairs below it and above it go in waves
// of their own while it is held.
struct HeldColumn : OwningWorld {
	HeldBody *held_box = nullptr;

	explicit HeldColumn(int p_held_at) {
		world.get_world_settings()->set_gravity(Vector3());
		IRef<Volume> box = memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f)));
		for (int i = 0; i < 7; i++) {
			RigidBody *body = i == p_held_at ? (held_box = memnew(HeldBody(box))) : memnew(RigidBody(1, box));
			body->set_transform(translated(0.04f * (i % 3), 0.97f * i, 0));
			body->set_linear_velocity(Vector3(0.3f * (i % 3) - 0.3f, i < p_held_at ? 1.0f : -1.0f, 0.1f * i));
			bodies.emplace_back(body);
			world.register_body(body);
		}
		world.process(1.0f / 60); // pairs made
		world.process(1.0f / 60); // and collided
	}
	void let_go() {
		held_box->held = false;
		for (List<NarrowPair *>::Iterator *e = pairs()->begin(); e; e = e->next())
			e->get()->collide(1.0f / 60);
	}
};

class PairScheduleTest : public PhysicsTest {};

// A world plans one schedule every step: planned again over other pairs,
// after a larger or a smaller plan, it orders and solves them as a new
// schedule does.
TEST_F(PairScheduleTest, APlanMadeAgainSolvesAsAFreshSchedule) {
	const struct Case {
		int lone_before, stacks_before;
	} cases[] = {
		{ 40, 6 }, // arrays grown past their inline room, then refilled with fewer
		{ 0, 20 }, // the linked pairs' passes past the waves' inline room
		{ 3, 2 }, // as many linked pairs as planned next, but other ones
		{ 1, 0 },
		{ 0, 3 },
	};
	for (const Case &c : cases) {
		SphereWorld before(c.lone_before, c.stacks_before), reused_world(5, 2), fresh_world(5, 2);
		PairSchedule reused(before.pairs());
		reused.solve(before.pairs(), 4);
		reused.plan(reused_world.pairs());
		PairSchedule fresh(fresh_world.pairs());
		EXPECT_EQ(reused.get_lone_count(), fresh.get_lone_count()) << c.lone_before;
		EXPECT_EQ(fresh.get_lone_count(), 5);
		reused.solve(reused_world.pairs(), 4);
		fresh.solve(fresh_world.pairs(), 4);
		std::vector<float> reused_v = reused_world.velocities(), fresh_v = fresh_world.velocities();
		ASSERT_EQ(reused_v.size(), fresh_v.size());
		EXPECT_EQ(memcmp(reused_v.data(), fresh_v.data(), reused_v.size() * sizeof(float)), 0) << c.lone_before;
	}
	expect_no_reports();
}

// The plan a schedule made stands only while each pair changes the bodies
// it changed: a body let go links the pairs on either side of it, whose
// passes must then come in the common order again.
TEST_F(PairScheduleTest, APlanIsMadeAgainWhenABodyTakesImpulsesItIgnored) {
	for (int held_at : { 2, 3, 4 }) {
		HeldColumn reused_world(held_at), fresh_world(held_at);
		PairSchedule reused(reused_world.pairs()), before(fresh_world.pairs());
		EXPECT_EQ(reused.get_lone_count(), 0) << held_at;
		reused.solve(reused_world.pairs(), 4);
		before.solve(fresh_world.pairs(), 4);
		reused_world.let_go();
		fresh_world.let_go();
		reused.plan(reused_world.pairs());
		reused.solve(reused_world.pairs(), 4);
		PairSchedule fresh(fresh_world.pairs());
		fresh.solve(fresh_world.pairs(), 4);
		std::vector<float> reused_v = reused_world.velocities(), fresh_v = fresh_world.velocities();
		ASSERT_EQ(reused_v.size(), fresh_v.size());
		EXPECT_EQ(memcmp(reused_v.data(), fresh_v.data(), reused_v.size() * sizeof(float)), 0) << held_at;
	}
	expect_no_reports();
}

} // namespace
