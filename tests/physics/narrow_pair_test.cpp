#include "collision/physics_test_fixture.h"

#include "collision/contact_recorder.h"
#include "collision/convex_polygon_volume.h"
#include "collision/pill_pill_separator.h"
#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "collision/sphere_separator.h"
#include "collision/sphere_volume.h"
#include "fileio/iapi_data.h"
#include "physics/narrow_pair.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Equal bits on every axis, where a tolerance would hide a change in the
// order of the float operations.
template <typename Label>
void expect_same_bits(const Vector3 &p_got, const Vector3 &p_expected, const Label &p_label) {
	for (real_t Vector3::*axis : { &Vector3::x, &Vector3::y, &Vector3::z })
		EXPECT_EQ(p_got.*axis, p_expected.*axis) << p_label;
}

// A body that keeps itself out of the ground, as walking characters do.
class Walker : public RigidBody {
public:
	Walker() :
			RigidBody(1, memnew(SphereVolume(1))) {}
	bool must_avoid_penetration() const override { return true; }
};

// A body whose impulses a script could override: counts the solver's calls.
class CountingBody : public RigidBody {
public:
	mutable int velocity_reads = 0;
	int impulses = 0;

	CountingBody() :
			RigidBody(1, memnew(SphereVolume(1))) {}
	Vector3 get_velocity_at_point(const Vector3 &p_point) const override {
		velocity_reads++;
		return RigidBody::get_velocity_at_point(p_point);
	}
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
		impulses++;
		RigidBody::apply_impulse(p_position, p_impulse);
	}
};

// Solved by calls, as a script's override is: at each impulse it notes its
// peer's velocity, and at the first one it pushes the peer along x.
class PeerPushingBody : public CountingBody {
public:
	RigidBody *peer = nullptr;
	std::vector<Vector3> peer_seen;

	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
		peer_seen.push_back(peer->get_linear_velocity());
		if (peer_seen.size() == 1)
			peer->set_linear_velocity(peer->get_linear_velocity() + Vector3(100, 0, 0));
		CountingBody::apply_impulse(p_position, p_impulse);
	}
};

// Changes only when it may sleep, so the solver may keep working on copies.
class SleeplessBody : public RigidBody {
public:
	SleeplessBody() :
			RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
	bool can_freeze() const override { return false; }
};

// Solved on copies until it is told that a script overrode where it is:
// from then on it answers by calls, from somewhere else.
class OverriddenLater : public RigidBody {
public:
	bool overridden = false;

	OverriddenLater() :
			RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
	ImpulseHandling get_impulse_handling() const override { return overridden ? IMPULSES_BY_CALL : RigidBody::get_impulse_handling(); }
	Matrix4 get_transform() const override { return overridden ? translated(0.5f, 0.95f, 0) : RigidBody::get_transform(); }
};

// Solved by calls, as a script's override is: told of its first contact,
// it moves itself away; told of the second, it lets its owner go.
class ChangedOnNotice : public RigidBody {
public:
	int tellings = 0;

	explicit ChangedOnNotice(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) {}
	void notify_contact(PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal) override {
		if (++tellings == 1)
			set_transform(translated(10, 0, 0) * get_transform());
		else if (tellings == 2)
			set_owner(IAPIRef());
	}
};

// Impulses leave it alone, as they leave static ground, while its mass and
// inertia still weigh in every contact's effective mass.
class HeldBall : public RigidBody {
public:
	HeldBall() :
			RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
	ImpulseHandling get_impulse_handling() const override { return IMPULSES_IGNORED; }
};

// Never collides, though it keeps its impulses plain.
class Aloof : public RigidBody {
public:
	Aloof() :
			RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
	bool is_collidable() const override { return false; }
};

// Answers as its class while it overrides nothing, as the engine's script
// bodies do, and once it does, tells of another place.
class PlainUntilOverridden : public RigidBody {
public:
	bool overridden = false;

	explicit PlainUntilOverridden(const IRef<Volume> &p_volume) :
			RigidBody(1, p_volume) {}
	ImpulseHandling get_impulse_handling() const override { return overridden ? IMPULSES_BY_CALL : IMPULSES_ON_COPY; }
	Matrix4 get_transform() const override { return overridden ? translated(0.3f, 0.9f, 0) : RigidBody::get_transform(); }
};

// As a script's body: answers as its class until its script overrides
// what it is given to override (avoiding penetration, or never colliding).
class ScriptedLater : public RigidBody {
public:
	bool overridden = false;
	bool avoids, aloof;

	ScriptedLater(bool p_avoids, bool p_aloof) :
			RigidBody(1, memnew(SphereVolume(1))), avoids(p_avoids), aloof(p_aloof) {}
	ImpulseHandling get_impulse_handling() const override { return overridden ? IMPULSES_BY_CALL : IMPULSES_ON_COPY; }
	bool must_avoid_penetration() const override { return overridden && avoids; }
	bool is_collidable() const override { return !(overridden && aloof); }
};

class MovedByImpulses : public StaticBody {
public:
	MovedByImpulses() :
			StaticBody(memnew(SphereVolume(1))) {}
};

class NarrowPairTest : public PhysicsTest {
protected:
	SphereSeparator sphere_separator;
	PillPillSeparator pill_separator;
	PlaneSeparator plane_separator;
	VolumeSeparatorManager manager;

	void SetUp() override {
		PhysicsTest::SetUp();
		manager.register_separator(&pill_separator);
		manager.register_separator(&plane_separator);
		manager.register_separator(&sphere_separator);
	}

	static void add(NarrowPair &p_pair, const Vector3 &p_on_A, const Vector3 &p_on_B) {
		Vector3 points[2] = { p_on_A, p_on_B };
		p_pair.add_contact(points, true);
	}

	// Steps the ball on the ground once, runs p_between, then steps it
	// again with the pair of the first step (p_kept) or with one made anew,
	// and leaves the ball's velocities in r_linear and r_angular: a pair
	// kept over steps must solve as a new one.
	void step_kept_or_new(PhysicsBody &p_ground, RigidBody &p_ball, bool p_kept, const std::function<void()> &p_between, const char *p_name, Vector3 &r_linear, Vector3 &r_angular) {
		constexpr float step = 1.0f / 60;
		NarrowPair first(&p_ground, &p_ball, &manager), second(&p_ground, &p_ball, &manager);
		first.collide(step);
		first.solve(10);
		p_between();
		NarrowPair &stepping = p_kept ? first : second;
		stepping.collide(step);
		ASSERT_EQ(stepping.get_contact_count(), 1) << p_name;
		stepping.solve(10);
		r_linear = p_ball.get_linear_velocity();
		r_angular = p_ball.get_angular_velocity();
	}
};

TEST_F(NarrowPairTest, ASphereSunkIntoAPlaneStopsAndIsLifted) {
	for (int plane_first = 0; plane_first < 2; plane_first++) {
		StaticBody *ground = nullptr;
		RigidBody *ball = nullptr;
		if (plane_first)
			ground = memnew(StaticBody(memnew(PlaneVolume)));
		ball = memnew(RigidBody(1, memnew(SphereVolume(1))));
		if (!plane_first)
			ground = memnew(StaticBody(memnew(PlaneVolume)));
		ground->teleport(Matrix4());
		ball->set_transform(translated(0, 0.95f, 0)); // 0.05 deep
		ball->set_linear_velocity(Vector3(0, -1, 0));

		NarrowPair pair(ground, ball, &manager);
		EXPECT_EQ(pair.get_body_A(), plane_first ? (PhysicsBody *)ground : ball);
		pair.collide(1.0f / 60);
		ASSERT_EQ(pair.get_contact_count(), 1);
		EXPECT_NEAR(pair.get_contact(0).depth, 0.05f, 1e-5);
		for (int i = 0; i < 10; i++)
			pair.solve();
		// the fall is gone and the bias pushes it out at 9 × (depth − 0.0001)
		EXPECT_NEAR(ball->get_linear_velocity().y, 9 * (0.05f - 0.0001f), 1e-4) << plane_first;
		EXPECT_TRUE(ball->get_angular_velocity().is_almost_zero());
		memdelete(ball);
		memdelete(ground);
	}
	expect_no_reports();
}

// A ball on a floor gets, step after step, the contact the plane separator
// finds for both as they stand: after the floor moved and tilted, its plane
// or the ball's radius changed, or a script overrode where the ball is.
TEST_F(NarrowPairTest, ABallOnAFloorGetsTheSeparatorsContactAtEachStep) {
	struct Scene {
		PlaneVolume *plane;
		SphereVolume *ball_volume;
		StaticBody *floor;
		PlainUntilOverridden *ball;
	};
	const struct {
		const char *name;
		void (*change)(Scene &p_scene);
	} cases[] = {
		{ "nothing changed", [](Scene &) {} },
		{ "floor moved and tilted", [](Scene &p_scene) { p_scene.floor->teleport(translated(0.1f, 0.02f, 0) * rotated_z(0.1f)); } },
		{ "plane changed", [](Scene &p_scene) { p_scene.plane->set_plane(Plane(Vector3(0, 1, 0), 0.03f)); } },
		{ "radius changed", [](Scene &p_scene) { p_scene.ball_volume->set_radius(1.02f); } },
		{ "override added", [](Scene &p_scene) { p_scene.ball->overridden = true; } },
	};
	for (const auto &c : cases)
		for (int floor_first = 0; floor_first < 2; floor_first++) {
			Scene scene = { memnew(PlaneVolume), memnew(SphereVolume(1)), nullptr, nullptr };
			IRef<Volume> plane = scene.plane, ball_volume = scene.ball_volume;
			StaticBody *made_first = floor_first ? memnew(StaticBody(plane)) : nullptr;
			scene.ball = memnew(PlainUntilOverridden(ball_volume));
			scene.floor = floor_first ? made_first : memnew(StaticBody(plane));
			scene.floor->teleport(Matrix4());
			scene.ball->set_transform(translated(0, 0.95f, 0));
			NarrowPair pair(scene.floor, scene.ball, &manager);
			pair.collide(1.0f / 60);
			ASSERT_EQ(pair.get_contact_count(), 1) << c.name;
			NarrowPair::Contact first = pair.get_contact(0);
			c.change(scene);
			pair.collide(1.0f / 60);

			PhysicsBody *A = pair.get_body_A(), *B = pair.get_body_B();
			ContactRecorder found;
			plane_separator.separate(*A->get_volume().ptr(), A->get_transform(), *B->get_volume().ptr(), B->get_transform(), &found);
			ASSERT_EQ(found.contacts.size(), 1u) << c.name;
			ASSERT_EQ(pair.get_contact_count(), 1) << c.name;
			const NarrowPair::Contact &contact = pair.get_contact(0);
			std::string label = std::string(c.name) + (floor_first ? ", floor first" : ", floor last");
			expect_same_bits(contact.point_A, found.contacts[0].on_A, label);
			expect_same_bits(contact.point_B, found.contacts[0].on_B, label);
			EXPECT_EQ(contact.point_A == first.point_A && contact.point_B == first.point_B, &c == &cases[0]) << c.name << ": a weak case";
			memdelete(scene.ball);
			memdelete(scene.floor);
		}
	expect_no_reports();
}

TEST_F(NarrowPairTest, FrictionHoldsBackSlidingWithinItsLimit) {
	const struct {
		float friction;
		float max_slow_down;
	} cases[] = { { 0, 0 }, { 0.2f, 0.2f * 1.4491f }, { 1, 1 } };
	for (const auto &c : cases) {
		StaticBody ground(memnew(PlaneVolume));
		ground.teleport(Matrix4());
		ground.set_friction(c.friction);
		RigidBody ball(1, memnew(SphereVolume(1)));
		ball.set_transform(translated(0, 0.95f, 0));
		ball.set_linear_velocity(Vector3(1, -1, 0));
		NarrowPair pair(&ground, &ball, &manager);
		pair.collide(1.0f / 60);
		EXPECT_FLOAT_EQ(pair.get_friction(), c.friction);
		pair.solve();
		float slowed = 1 - ball.get_linear_velocity().x;
		if (c.friction == 0)
			EXPECT_FLOAT_EQ(slowed, 0);
		else {
			EXPECT_GT(slowed, 0);
			EXPECT_LE(slowed, c.max_slow_down + 1e-4);
		}
	}
}

// Friction within a limit never reached takes the whole slide out of a
// ball's contact in one pass, however the ball slides, spins or weighs:
// that holds only with the right effective mass along the slide, turning
// included.
TEST_F(NarrowPairTest, UnlimitedFrictionStopsTheSlideAtTheContactInOnePass) {
	const struct {
		const char *name;
		float mass;
		Vector3 linear, angular;
	} cases[] = {
		{ "sliding", 1, Vector3(2, -1, 0), Vector3() },
		{ "sliding and spinning", 1, Vector3(1, -0.5f, 0.7f), Vector3(3, 1, -2) },
		{ "spinning in place, heavy", 5, Vector3(0, -0.2f, 0), Vector3(0, 0, 4) },
		{ "slow", 0.5f, Vector3(0.001f, -0.1f, -0.002f), Vector3(0.001f, 0, 0) },
	};
	for (const auto &c : cases) {
		StaticBody ground(memnew(PlaneVolume));
		ground.teleport(Matrix4());
		ground.set_friction(1000);
		RigidBody ball(c.mass, memnew(SphereVolume(1)));
		ball.set_transform(translated(0.3f, 0.95f, -0.2f));
		ball.set_linear_velocity(c.linear);
		ball.set_angular_velocity(c.angular);
		NarrowPair pair(&ground, &ball, &manager);
		pair.collide(1.0f / 60);
		ASSERT_EQ(pair.get_contact_count(), 1) << c.name;
		pair.solve();
		Vector3 r = pair.get_contact(0).point_B - ball.get_transform().get_translation();
		Vector3 at_contact = ball.get_linear_velocity() + ball.get_angular_velocity().cross(r);
		Vector3 normal = pair.get_contact(0).normal;
		Vector3 slide = at_contact - normal * at_contact.dot(normal);
		EXPECT_LT(slide.length(), 1e-5f) << c.name;
		EXPECT_LT(fabsf(pair.get_contact(0).tangent_impulse), 1000 * pair.get_contact(0).normal_impulse) << c.name << ": held at the limit";
	}
}

TEST_F(NarrowPairTest, ContactsWithinTwoThousandthsCountOnce) {
	RigidBody a(1, memnew(SphereVolume(1))), b(1, memnew(SphereVolume(1)));
	NarrowPair pair(&a, &b, &manager);
	add(pair, Vector3(0, 0, 0), Vector3(0, 0, 0));
	add(pair, Vector3(0.0019f, 0, 0), Vector3(0, 0.0019f, 0));
	EXPECT_EQ(pair.get_contact_count(), 1);
	add(pair, Vector3(0.0021f, 0, 0), Vector3(0, 0, 0));
	EXPECT_EQ(pair.get_contact_count(), 2);
}

// After a collide the stored contact is compared in the bodies' frames
// too: between bodies solved on copies its points are taken there only
// when a second contact comes. Each body's frame is away from the world's.
TEST_F(NarrowPairTest, AContactFoundByACollideIsToldApartInTheBodiesFrames) {
	const struct {
		const char *name;
		bool on_copies;
	} cases[] = { { "solved on copies", true }, { "solved by calls", false } };
	for (const auto &c : cases) {
		StaticBody ground(memnew(PlaneVolume));
		ground.teleport(translated(5, 0, 0));
		RigidBody plain(1, memnew(SphereVolume(1)));
		CountingBody by_calls;
		RigidBody *ball = c.on_copies ? &plain : &by_calls;
		ball->set_transform(translated(0, 0.95f, 0));
		NarrowPair pair(&ground, ball, &manager);
		pair.collide(1.0f / 60);
		ASSERT_EQ(pair.get_contact_count(), 1) << c.name;
		ASSERT_EQ(pair.is_solved_on_copies(), c.on_copies) << c.name;
		// (0, -0.05, 0) on the ball is its point (0, -1, 0): the same contact
		add(pair, Vector3(0.001f, 0, 0), Vector3(0, -0.05f, 0));
		EXPECT_EQ(pair.get_contact_count(), 1) << c.name;
		// (0, 0.9, 0) on the ball is a point of its own, though the world
		// point equals the first contact's point in the ball's frame
		add(pair, Vector3(0.001f, 0, 0), Vector3(0, 0.9f, 0));
		EXPECT_EQ(pair.get_contact_count(), 2) << c.name;
	}
}

TEST_F(NarrowPairTest, AFullArrayKeepsContactZeroAndTheWidestSpread) {
	RigidBody a(1, memnew(SphereVolume(1))), b(1, memnew(SphereVolume(1)));
	NarrowPair pair(&a, &b, &manager);
	for (int i = 0; i < NarrowPair::MAX_PAIR_CONTACTS; i++)
		add(pair, Vector3(i, 0, 0), Vector3(i, 0, 0));

	// next to contact 0 and 1: contact 1 lies nearer the centre and goes
	add(pair, Vector3(0.1f, 0, 0), Vector3(0.1f, 0, 0));
	EXPECT_EQ(pair.get_contact_count(), 8);
	EXPECT_FLOAT_EQ(pair.get_contact(0).midpoint.x, 0);
	EXPECT_FLOAT_EQ(pair.get_contact(1).midpoint.x, 0.1f);

	// next to contact 3, nearer the centre than it: the new one is dropped
	add(pair, Vector3(3.4f, 0, 0), Vector3(3.4f, 0, 0));
	for (int i = 2; i < 8; i++)
		EXPECT_FLOAT_EQ(pair.get_contact(i).midpoint.x, i);

	// next to contact 0 alone: contact 0 is never the one replaced
	add(pair, Vector3(-0.05f, 0, 0), Vector3(-0.05f, 0, 0));
	EXPECT_FLOAT_EQ(pair.get_contact(0).midpoint.x, 0);
}

TEST_F(NarrowPairTest, AContactWithoutDepthGivesNoImpulse) {
	RigidBody a(1, memnew(SphereVolume(1))), b(1, memnew(SphereVolume(1)));
	b.set_transform(translated(2, 0, 0)); // touching
	b.set_linear_velocity(Vector3(-1, 0, 0));
	NarrowPair pair(&a, &b, &manager);
	pair.collide(0.1f);
	ASSERT_EQ(pair.get_contact_count(), 1);
	EXPECT_EQ(pair.get_contact(0).depth, 0);
	EXPECT_TRUE(pair.get_contact(0).normal.is_zero());
	pair.solve();
	EXPECT_VEC_NEAR(b.get_linear_velocity(), -1, 0, 0, 0);
	EXPECT_TRUE(a.get_linear_velocity().is_zero());
}

TEST_F(NarrowPairTest, TwoImmovableBodiesGetNoImpulseAndNoNaN) {
	RigidBody a(-1, memnew(SphereVolume(1)));
	StaticBody b(memnew(SphereVolume(1)));
	b.teleport(translated(1, 0, 0));
	NarrowPair pair(&a, &b, &manager);
	pair.collide(0.1f);
	ASSERT_EQ(pair.get_contact_count(), 1);
	EXPECT_EQ(pair.get_contact(0).normal_mass, 0);
	for (int i = 0; i < 10; i++)
		pair.solve();
	EXPECT_EQ(pair.get_contact(0).normal_impulse, 0);
	EXPECT_FALSE(std::isnan(a.get_linear_velocity().x));
	EXPECT_TRUE(a.get_linear_velocity().is_zero());
}

TEST_F(NarrowPairTest, BodiesAreOrderedByTheirSerials) {
	RigidBody first(1, memnew(SphereVolume(1))), second(1, memnew(SphereVolume(1)));
	NarrowPair pair(&second, &first, &manager);
	EXPECT_EQ(pair.get_body_A(), &first);
	EXPECT_EQ(pair.get_body_B(), &second);
	EXPECT_EQ(pair.get_separator(), &sphere_separator);
}

TEST_F(NarrowPairTest, ABodyWithoutAVolumeIsRefused) {
	RigidBody ball(1, memnew(SphereVolume(1)));
	RigidBody bare(1, IRef<Volume>());
	NarrowPair pair(&ball, &bare, &manager);
	expect_single_report("physics/narrow_pair.cpp", "Condition ' !pure_B && body_B->get_volume().is_null() ' failed.");
	EXPECT_EQ(pair.get_separator(), nullptr);
	pair.collide(0.1f);
	pair.solve();
	pair.avoid_penetration();
	EXPECT_EQ(pair.get_contact_count(), 0);
	expect_no_reports();
}

TEST_F(NarrowPairTest, ContactsWakeBothBodiesAndReachTheCallbackOnlyWithAnOwner) {
	struct Listener : public SignalTarget {
		int calls = 0;
		PhysicsBody *a = nullptr;
		Vector3 normal;
		void on_collision(PhysicsBody *p_a, PhysicsBody *p_b, const Vector3 &p_normal) {
			calls++;
			a = p_a;
			normal = p_normal;
		}
	} listener;
	NarrowPair::CollisionCallback callback;
	callback.set(&listener, &Listener::on_collision);

	RigidBody a(1, memnew(SphereVolume(1))), b(1, memnew(SphereVolume(1)));
	b.set_transform(translated(0, 1.5f, 0));
	NarrowPair pair(&a, &b, &manager);
	pair.set_collision_callback(callback);
	for (int i = 0; i < 10; i++)
		a.update_freeze(0.1f);
	ASSERT_TRUE(a.is_freezen());
	pair.collide(0.1f);
	EXPECT_FALSE(a.is_freezen());
	EXPECT_EQ(listener.calls, 0);

	IAPIRef owner = memnew(IAPIData);
	b.set_owner(owner);
	pair.collide(0.1f);
	EXPECT_EQ(listener.calls, 1);
	EXPECT_EQ(listener.a, &a);
	EXPECT_VEC_NEAR(listener.normal, 0, 1, 0, 1e-6); // from A into B
}

// Whatever its class and its side of the pair, a sleeping ball on the
// ground is woken by its contact, and an awake one stays awake.
TEST_F(NarrowPairTest, AContactWakesASleepingBallOfEveryKind) {
	for (int kind = 0; kind < 3; kind++)
		for (int ground_first = 0; ground_first < 2; ground_first++)
			for (int asleep = 0; asleep < 2; asleep++) {
				StaticBody *made_first = ground_first ? memnew(StaticBody(memnew(PlaneVolume))) : nullptr;
				IRef<Volume> ball_volume = memnew(SphereVolume(1));
				RigidBody *ball = kind == 0 ? memnew(RigidBody(1, ball_volume)) : kind == 1 ? (RigidBody *)memnew(PlainUntilOverridden(ball_volume)) : memnew(CountingBody);
				StaticBody *ground = ground_first ? made_first : memnew(StaticBody(memnew(PlaneVolume)));
				ground->teleport(Matrix4());
				ball->set_transform(translated(0, 0.95f, 0));
				for (int i = 0; asleep && i < 10; i++)
					ball->update_freeze(0.1f);
				ASSERT_EQ(ball->is_freezen(), bool(asleep));
				NarrowPair pair(ground, ball, &manager);
				pair.collide(1.0f / 60);
				ASSERT_EQ(pair.get_contact_count(), 1);
				EXPECT_FALSE(ball->is_freezen()) << kind << ground_first << asleep;
				memdelete(ball);
				memdelete(ground);
			}
}

// A box flat on the ground has four contacts alike. Bodies solved on
// copies are read once for all four; one solved by calls may change when
// told of a contact, so each later contact reads it, and its owner, anew.
TEST_F(NarrowPairTest, ABodyChangedWhenToldOfAContactIsReadAnewForTheNext) {
	struct Listener : public SignalTarget {
		int calls = 0;
		void on_collision(PhysicsBody *p_a, PhysicsBody *p_b, const Vector3 &p_normal) { calls++; }
	};
	IRef<Volume> box = memnew(ConvexPolygonVolume(Vector3(0.5f, 0.5f, 0.5f)));
	RigidBody plain(1, box);
	ChangedOnNotice changed(box);
	const struct {
		const char *name;
		RigidBody *body;
		bool alike; // all four contacts get the first one's effective mass
		int callbacks;
	} cases[] = {
		{ "solved on copies", &plain, true, 4 },
		{ "solved by calls", &changed, false, 1 }, // the owner gone after the first
	};
	for (const auto &c : cases) {
		StaticBody ground(memnew(PlaneVolume));
		ground.teleport(Matrix4());
		c.body->set_transform(translated(0, 0.45f, 0));
		IAPIRef owner = memnew(IAPIData);
		c.body->set_owner(owner);
		Listener listener;
		NarrowPair::CollisionCallback callback;
		callback.set(&listener, &Listener::on_collision);
		NarrowPair pair(&ground, c.body, &manager);
		pair.set_collision_callback(callback);
		pair.collide(1.0f / 60);
		ASSERT_EQ(pair.get_contact_count(), 4) << c.name;
		for (int i = 1; i < 4; i++)
			EXPECT_EQ(pair.get_contact(i).normal_mass == pair.get_contact(0).normal_mass, c.alike) << c.name << " contact " << i;
		EXPECT_EQ(listener.calls, c.callbacks) << c.name;
	}
}

// Bodies solved on copies are read once for their contacts, and the first
// pass keeps what was read unless a body changed in between, as a script
// may move or weigh one between the phases of a step: the pass then sees
// the body as it is, as it sees a body solved by calls.
TEST_F(NarrowPairTest, ABodyChangedBetweenItsContactsAndThePassIsReadAnew) {
	const struct {
		const char *name;
		void (*change)(RigidBody &);
	} cases[] = {
		{ "unchanged", [](RigidBody &) {} },
		{ "moved", [](RigidBody &p_ball) { p_ball.set_transform(translated(0.5f, 0.95f, 0)); } },
		{ "weighed", [](RigidBody &p_ball) { p_ball.set_mass(4); } },
		{ "overridden", [](RigidBody &p_ball) {
			 if (OverriddenLater *later = dynamic_cast<OverriddenLater *>(&p_ball))
				 later->overridden = true;
			 else
				 p_ball.set_transform(translated(0.5f, 0.95f, 0)); // where the override puts it
		 } },
	};
	for (const auto &c : cases) {
		Vector3 linear[2], angular[2];
		for (int by_calls = 0; by_calls < 2; by_calls++) {
			StaticBody ground(memnew(PlaneVolume));
			ground.teleport(Matrix4());
			OverriddenLater plain;
			CountingBody counting;
			RigidBody &ball = by_calls ? static_cast<RigidBody &>(counting) : plain;
			ball.set_transform(translated(0, 0.95f, 0));
			ball.set_linear_velocity(Vector3(1, -1, 0));
			NarrowPair pair(&ground, &ball, &manager);
			pair.collide(1.0f / 60);
			ASSERT_EQ(pair.is_solved_on_copies(), !by_calls) << c.name;
			c.change(ball);
			pair.solve();
			linear[by_calls] = ball.get_linear_velocity();
			angular[by_calls] = ball.get_angular_velocity();
		}
		EXPECT_VEC_NEAR(linear[0], linear[1].x, linear[1].y, linear[1].z, 1e-6) << c.name;
		EXPECT_VEC_NEAR(angular[0], angular[1].x, angular[1].y, angular[1].z, 1e-6) << c.name;
	}
}

// A pair kept from step to step keeps what it read of a body only while
// that still holds: after a body moved, or stopped answering by calls, the
// kept pair solves as a pair made for the second step.
TEST_F(NarrowPairTest, APairKeptOverStepsSolvesAsANewOne) {
	const struct {
		const char *name;
		bool overridden_at_first;
		void (*change)(HeldBall &p_ground, OverriddenLater &p_ball);
	} cases[] = {
		{ "nothing changed", false, [](HeldBall &, OverriddenLater &) {} },
		{ "both moved", false, [](HeldBall &p_ground, OverriddenLater &p_ball) {
			 p_ground.set_transform(translated(0.3f, -0.9f, 0));
			 p_ball.set_transform(translated(0.2f, 0.95f, 0));
		 } },
		{ "override dropped", true, [](HeldBall &, OverriddenLater &p_ball) { p_ball.overridden = false; } },
	};
	for (const auto &c : cases) {
		Vector3 linear[2], angular[2];
		for (int kept = 0; kept < 2; kept++) {
			HeldBall ground;
			OverriddenLater ball;
			ground.set_transform(translated(0, -0.9f, 0));
			ball.set_transform(translated(0, 0.95f, 0));
			ball.set_linear_velocity(Vector3(1, -1, 0.5f));
			ball.overridden = c.overridden_at_first;
			step_kept_or_new(ground, ball, kept, [&] { c.change(ground, ball); }, c.name, linear[kept], angular[kept]);
		}
		expect_same_bits(linear[1], linear[0], c.name);
		expect_same_bits(angular[1], angular[0], c.name);
	}
}

// Static ground at rest is read once for the steps it lies still: a kept
// pair solves as a new one after the ground was set moving, teleported,
// or came to rest where its move took it.
TEST_F(NarrowPairTest, AKeptPairSeesTheGroundMoveAndStop) {
	constexpr float step = 1.0f / 60;
	const struct {
		const char *name;
		void (*change)(StaticBody &p_ground);
	} cases[] = {
		{ "ground at rest", [](StaticBody &) {} },
		{ "ground set moving", [](StaticBody &p_ground) {
			 p_ground.set_transform(translated(0.2f, 0.01f, 0) * rotated_z(0.1f));
			 p_ground.integrate_changes(step);
		 } },
		{ "ground teleported", [](StaticBody &p_ground) { p_ground.teleport(translated(0.1f, 0.02f, 0)); } },
		{ "ground's move ended", [](StaticBody &p_ground) {
			 p_ground.set_transform(translated(0.1f, 0.01f, 0));
			 p_ground.integrate_changes(step);
			 p_ground.integrate_forces(step);
			 p_ground.integrate_velocities(step);
		 } },
	};
	for (const auto &c : cases) {
		Vector3 linear[2], angular[2];
		for (int kept = 0; kept < 2; kept++) {
			StaticBody ground(memnew(SphereVolume(1)));
			RigidBody ball(1, memnew(SphereVolume(1)));
			ground.teleport(translated(0, -1, 0));
			ball.set_transform(translated(0.1f, 0.95f, 0));
			step_kept_or_new(ground, ball, kept, [&] {
				c.change(ground);
				ball.set_linear_velocity(Vector3(1, -1, 0.5f));
				ball.set_angular_velocity(Vector3());
			}, c.name, linear[kept], angular[kept]);
		}
		expect_same_bits(linear[1], linear[0], c.name);
		expect_same_bits(angular[1], angular[0], c.name);
	}
}

TEST_F(NarrowPairTest, ABodyThatAvoidsPenetrationIsLiftedOnlyWhenItStandsOnTheOther) {
	for (int walker_first = 0; walker_first < 2; walker_first++) {
		Walker *walker = walker_first ? memnew(Walker) : nullptr;
		StaticBody floor(memnew(PlaneVolume));
		if (!walker_first)
			walker = memnew(Walker);
		floor.teleport(Matrix4());
		walker->set_transform(translated(0, 0.9f, 0)); // 0.1 deep
		NarrowPair pair(walker, &floor, &manager);
		pair.collide(0.1f);
		pair.solve();
		pair.avoid_penetration();
		float y = walker->get_transform().get_translation().y;
		if (walker_first) { // the normals point down: no lift, the bias stays
			EXPECT_FLOAT_EQ(y, 0.9f);
			EXPECT_GT(walker->get_linear_velocity().y, 0.5f);
		} else { // standing on the floor: no bias, lifted by the depth
			EXPECT_NEAR(y, 0.9999f, 1e-5);
			EXPECT_NEAR(walker->get_linear_velocity().y, 0, 1e-6);
		}
		memdelete(walker);
	}
}

// A pair answers for the engine's own classes what their objects answer,
// and asks a subclass itself: how it takes impulses, whether it collides
// (else no impulse) and whether it must avoid penetration (then lifted).
TEST_F(NarrowPairTest, APairHearsWhatEachBodysOwnClassAnswers) {
	StaticBody floor(memnew(PlaneVolume)); // made first: body A of every pair
	floor.teleport(Matrix4());
	RigidBody rigid(1, memnew(SphereVolume(1)));
	SleeplessBody sleepless;
	CountingBody counting;
	Walker walker;
	Aloof aloof;
	StaticBody wall(memnew(SphereVolume(1)));
	MovedByImpulses moved;
	// Overridden after their contacts were gathered, before the pass.
	ScriptedLater scripted(false, false), scripted_walker(true, false), scripted_aloof(false, true);
	const struct {
		const char *name;
		PhysicsBody *body;
		bool pushed, lifted;
	} cases[] = {
		{ "script body overriding nothing", &scripted, true, false },
		{ "script body made to avoid penetration", &scripted_walker, false, true },
		{ "script body made never to collide", &scripted_aloof, false, false },
		{ "RigidBody", &rigid, true, false },
		{ "subclass keeping impulses plain", &sleepless, true, false },
		{ "subclass overriding impulses", &counting, true, false },
		{ "subclass avoiding penetration", &walker, false, true }, // lifted out instead
		{ "subclass never colliding", &aloof, false, false },
		{ "StaticBody", &wall, false, false },
		{ "StaticBody subclass", &moved, false, false },
	};
	for (const auto &c : cases) {
		c.body->set_transform(translated(0, 0.9f, 0)); // 0.1 deep
		c.body->set_linear_velocity(Vector3());
		NarrowPair pair(&floor, c.body, &manager);
		ASSERT_EQ(pair.get_body_B(), c.body) << c.name;
		pair.collide(1.0f / 60);
		ASSERT_EQ(pair.get_contact_count(), 1) << c.name;
		EXPECT_EQ(pair.changes_body_B(), c.body->get_impulse_handling() != PhysicsBody::IMPULSES_IGNORED) << c.name;
		EXPECT_EQ(pair.is_solved_on_copies(), c.body->get_impulse_handling() != PhysicsBody::IMPULSES_BY_CALL) << c.name;
		for (ScriptedLater *script : { &scripted_walker, &scripted_aloof })
			script->overridden = true;
		pair.solve();
		pair.avoid_penetration();
		for (ScriptedLater *script : { &scripted_walker, &scripted_aloof })
			script->overridden = false; // for the next case's gathering
		EXPECT_EQ(c.body->get_linear_velocity().y > 0.5f, c.pushed) << c.name;
		EXPECT_EQ(c.body->get_transform().get_translation().y > 0.95f, c.lifted) << c.name;
	}
}

TEST_F(NarrowPairTest, UpFollowsTheAdoptingWorldsGravity) {
	StaticBody floor(memnew(PlaneVolume));
	Walker walker;
	floor.teleport(Matrix4());
	walker.set_transform(translated(0, 0.9f, 0));
	NarrowPair pair(&floor, &walker, &manager);
	const Vector3 sideways(9.8f, 0, 0); // the floor is a wall now
	pair.set_world_gravity(&sideways);
	pair.collide(0.1f);
	pair.solve();
	pair.avoid_penetration();
	EXPECT_FLOAT_EQ(walker.get_transform().get_translation().y, 0.9f);
	EXPECT_GT(walker.get_linear_velocity().y, 0.5f);
}

TEST_F(NarrowPairTest, OnlyTheEnginesOwnBodiesAreSolvedOnCopies) {
	RigidBody rigid(1, memnew(SphereVolume(1)));
	SleeplessBody sleepless;
	CountingBody counting;
	StaticBody wall(memnew(SphereVolume(1)));
	MovedByImpulses moved;
	Walker walker;
	const struct {
		const char *name;
		PhysicsBody *body;
		PhysicsBody::ImpulseHandling handling;
	} cases[] = {
		{ "RigidBody", &rigid, PhysicsBody::IMPULSES_ON_COPY },
		{ "subclass keeping them plain", &sleepless, PhysicsBody::IMPULSES_ON_COPY },
		{ "subclass overriding impulses", &counting, PhysicsBody::IMPULSES_BY_CALL },
		{ "subclass saying nothing", &walker, PhysicsBody::IMPULSES_BY_CALL },
		{ "StaticBody", &wall, PhysicsBody::IMPULSES_IGNORED },
		{ "StaticBody subclass", &moved, PhysicsBody::IMPULSES_BY_CALL },
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.body->get_impulse_handling(), c.handling) << c.name;
}

// The same contacts solved on copies and through a subclass's calls end
// with the very same velocities, and the subclass hears every call: with
// the ground as either body of the pairs, at rest or carrying what rests
// on it along.
TEST_F(NarrowPairTest, SolvingOnCopiesEndsAsSolvingByCalls) {
	const struct {
		bool on_plane; // else on an immovable sphere
		Vector3 linear, angular;
		bool ground_made_last; // then the ground is the pairs' body B
		bool ground_moving;
	} cases[] = {
		{ true, Vector3(1, -1, 0), Vector3(0, 0, 3), false, false },
		{ true, Vector3(-0.5f, -2, 0.7f), Vector3(1, 2, -1), false, false },
		{ false, Vector3(0.3f, -1, 0.2f), Vector3(0, 4, 0), false, false },
		{ true, Vector3(-0.5f, -2, 0.7f), Vector3(1, 2, -1), true, false },
		{ false, Vector3(0.3f, -1, 0.2f), Vector3(0, 4, 0), true, false },
		{ true, Vector3(1, -1, 0), Vector3(0, 0, 3), false, true },
		{ false, Vector3(0.3f, -1, 0.2f), Vector3(0, 4, 0), true, true },
	};
	for (const auto &c : cases) {
		IRef<Volume> ground_volume = c.on_plane ? IRef<Volume>(memnew(PlaneVolume)) : IRef<Volume>(memnew(SphereVolume(1)));
		StaticBody made_first(ground_volume);
		RigidBody plain(1, memnew(SphereVolume(1)));
		CountingBody counting;
		StaticBody made_last(ground_volume);
		StaticBody &ground = c.ground_made_last ? made_last : made_first;
		ground.teleport(c.on_plane ? Matrix4() : translated(0.4f, -1, 0.1f));
		if (c.ground_moving) { // sliding and turning under the balls for a step
			ground.set_transform(translated(0.5f, 0.1f, 0) * rotated_z(0.2f) * ground.get_transform());
			ground.integrate_changes(1.0f / 60);
			ASSERT_FALSE(ground.get_linear_velocity().is_almost_zero());
			ASSERT_FALSE(ground.get_angular_velocity().is_almost_zero());
		}
		for (RigidBody *ball : { &plain, (RigidBody *)&counting }) {
			ball->set_transform(translated(0, 0.95f, 0));
			ball->set_linear_velocity(c.linear);
			ball->set_angular_velocity(c.angular);
		}
		NarrowPair on_copies(&ground, &plain, &manager), by_calls(&ground, &counting, &manager);
		ASSERT_EQ(on_copies.get_body_B() == &ground, c.ground_made_last);
		for (NarrowPair *pair : { &on_copies, &by_calls }) {
			pair->collide(1.0f / 60);
			ASSERT_GT(pair->get_contact_count(), 0);
			for (int i = 0; i < 10; i++)
				pair->solve();
		}
		expect_same_bits(plain.get_linear_velocity(), counting.get_linear_velocity(), c.on_plane);
		expect_same_bits(plain.get_angular_velocity(), counting.get_angular_velocity(), c.on_plane);
		EXPECT_FALSE(plain.get_angular_velocity() == c.angular) << "friction turned nothing: a weak case";
		EXPECT_GE(counting.velocity_reads, 10); // a contact, ten passes
		EXPECT_GE(counting.impulses, 10);
	}
}

// Pairs share a pass only when no body both of them change is in common:
// static ground is only read, a body solved by calls is never shared.
TEST_F(NarrowPairTest, PairsShareAPassOnlyWithoutAChangedBodyInCommon) {
	StaticBody ground(memnew(PlaneVolume));
	ground.teleport(Matrix4());
	RigidBody left(1, memnew(SphereVolume(1))), right(1, memnew(SphereVolume(1))), above(1, memnew(SphereVolume(1)));
	CountingBody counting;
	left.set_transform(translated(-5, 0.95f, 0));
	right.set_transform(translated(5, 0.95f, 0));
	above.set_transform(translated(-5, 2.9f, 0));
	counting.set_transform(translated(0, 0.95f, 0));
	NarrowPair left_on_ground(&ground, &left, &manager), right_on_ground(&ground, &right, &manager);
	NarrowPair above_on_left(&left, &above, &manager), counting_on_ground(&ground, &counting, &manager);
	NarrowPair ended(&ground, &right, &manager);
	for (NarrowPair *pair : { &left_on_ground, &right_on_ground, &above_on_left, &counting_on_ground, &ended })
		pair->collide(1.0f / 60);
	ended.detach();
	const struct {
		const char *name;
		NarrowPair *first, *second;
		bool shared;
	} cases[] = {
		{ "two balls on one ground", &left_on_ground, &right_on_ground, true },
		{ "a ball in both", &left_on_ground, &above_on_left, false },
		{ "a body solved by calls", &right_on_ground, &counting_on_ground, false },
		{ "an ended pair", &left_on_ground, &ended, false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.first->can_solve_beside(*c.second), c.shared) << c.name;
		EXPECT_EQ(c.second->can_solve_beside(*c.first), c.shared) << c.name;
	}
}

// What the first pass of a step read holds for that step only: after the
// ball moved between steps, its contact straight below its new centre must
// not turn it, as it would about its old centre.
TEST_F(NarrowPairTest, EachStepReadsItsBodiesAfresh) {
	StaticBody ground(memnew(PlaneVolume));
	ground.teleport(Matrix4());
	RigidBody ball(1, memnew(SphereVolume(1)));
	NarrowPair pair(&ground, &ball, &manager);
	for (float x : { 0.0f, 5.0f }) {
		ball.set_transform(translated(x, 0.95f, 0));
		ball.set_linear_velocity(Vector3(0, -1, 0));
		pair.collide(1.0f / 60);
		for (int i = 0; i < 3; i++)
			pair.solve();
		EXPECT_GT(ball.get_linear_velocity().y, 0) << x;
		EXPECT_TRUE(ball.get_angular_velocity().is_almost_zero()) << x;
	}
}

// Beside a body solved by calls, a body whose fields the solver works in
// is read and written there at each impulse: the calls between see every
// impulse it took, and what they change in it is kept.
TEST_F(NarrowPairTest, CallsDuringAPassSeeAndChangeThePeersOwnVelocities) {
	PeerPushingBody pusher;
	RigidBody peer(1, memnew(SphereVolume(1)));
	pusher.peer = &peer;
	pusher.set_transform(translated(0, 0, 0));
	peer.set_transform(translated(0, 1.9f, 0));
	peer.set_linear_velocity(Vector3(0, -1, 0));
	NarrowPair pair(&pusher, &peer, &manager);
	ASSERT_EQ(pair.get_body_B(), &peer); // pushed before its own impulse of the pass
	pair.collide(1.0f / 60);
	ASSERT_EQ(pair.get_contact_count(), 1);
	pair.solve(3); // passes in a row: the peer's fields are stored after them otherwise
	ASSERT_GE(pusher.peer_seen.size(), 2u);
	EXPECT_NE(pusher.peer_seen[1].y, pusher.peer_seen[0].y) << "the peer's impulse shows at the next call";
	EXPECT_GT(peer.get_linear_velocity().x, 99) << "the push stands";
	expect_no_reports();
}

} // namespace
