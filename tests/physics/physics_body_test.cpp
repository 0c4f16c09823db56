#include "collision/physics_test_fixture.h"

#include "collision/sphere_volume.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <string>
#include <vector>

namespace {

class PhysicsBodyTest : public PhysicsTest {
protected:
	// Rests p_body at p_speed for p_time in steps of p_step.
	void rest(PhysicsBody &p_body, float p_speed, float p_time, float p_step = 0.05f) {
		p_body.set_linear_velocity(Vector3(p_speed, 0, 0));
		for (float t = 0; t < p_time - 1e-4f; t += p_step)
			p_body.update_freeze(p_step);
	}
};

TEST_F(PhysicsBodyTest, ABodyAtRestSleepsForTwoToThreeSecondsAndAContactWakesIt) {
	RigidBody body(1, memnew(SphereVolume(1)));
	rest(body, 0.099f, 0.15f); // just under the limit speed: counts as rest
	EXPECT_FALSE(body.is_freezen());
	body.update_freeze(0.1f);
	ASSERT_TRUE(body.is_freezen());

	// asleep for a seeded 2 to 3 s: count the steps until it wakes by itself
	int steps = 0;
	while (body.is_freezen() && steps < 1000) {
		body.update_freeze(0.01f);
		steps++;
	}
	EXPECT_GE(steps, 200);
	EXPECT_LE(steps, 301);

	rest(body, 0, 0.3f);
	ASSERT_TRUE(body.is_freezen());
	StaticBody ground(memnew(SphereVolume(1)));
	body.notify_contact(&ground, Vector3(), Vector3(0, 1, 0));
	EXPECT_FALSE(body.is_freezen());
}

TEST_F(PhysicsBodyTest, FreezeTimesComeFromTheSeededGenerator) {
	float asleep[2];
	for (float &time : asleep) {
		Math::seed(42);
		RigidBody body(1, memnew(SphereVolume(1)));
		rest(body, 0, 0.3f);
		time = 0;
		while (body.is_freezen()) {
			body.update_freeze(0.001f);
			time += 0.001f;
		}
	}
	EXPECT_FLOAT_EQ(asleep[0], asleep[1]);
}

// The engine's body runs its sleep without calls; any other body runs it
// through its calls. Both sleep and wake in the same steps, with the same
// seeded times, and a body answering otherwise is heard.
TEST_F(PhysicsBodyTest, ABodySleepsAsItsMethodsAnswer) {
	class ByCalls : public RigidBody {
	public:
		ByCalls() :
				RigidBody(1, memnew(SphereVolume(1))) {}
	};
	class NeverSleeps : public RigidBody {
	public:
		NeverSleeps() :
				RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
		bool can_freeze() const override { return false; }
	};
	class Spinning : public RigidBody {
	public:
		Spinning() :
				RigidBody(1, memnew(SphereVolume(1))) { keep_plain_impulses(); }
		Vector3 get_angular_velocity() const override { return Vector3(0, 1, 0); }
	};
	// Rest, a push, a slow drift, then rest long enough to sleep and wake.
	std::vector<float> speeds(8, 0.0f);
	speeds.insert(speeds.end(), 2, 0.2f);
	speeds.insert(speeds.end(), 10, 0.05f);
	speeds.insert(speeds.end(), 300, 0.0f);
	auto awake_steps = [&](RigidBody &p_body) {
		Math::seed(42);
		std::string asleep;
		for (float speed : speeds) {
			p_body.set_linear_velocity(Vector3(speed, 0, 0));
			p_body.update_freeze(1.0f / 60);
			asleep += p_body.is_freezen() ? '1' : '0';
		}
		return asleep;
	};
	RigidBody engine_body(1, memnew(SphereVolume(1)));
	std::string engine_steps = awake_steps(engine_body);
	ASSERT_NE(engine_steps.find("01"), std::string::npos); // falls asleep
	ASSERT_NE(engine_steps.find("10"), std::string::npos); // and wakes by itself
	ByCalls by_calls;
	NeverSleeps never;
	Spinning spinning;
	const std::string awake(speeds.size(), '0');
	const struct Case {
		const char *name;
		RigidBody *body;
		std::string expected;
	} cases[] = {
		{ "solved by calls", &by_calls, engine_steps },
		{ "cannot freeze", &never, awake },
		{ "answers a spin", &spinning, awake },
	};
	for (const Case &c : cases)
		EXPECT_EQ(awake_steps(*c.body), c.expected) << c.name;
}

TEST_F(PhysicsBodyTest, AnySpeedAboveTheLimitRestartsTheRest) {
	RigidBody body(1, memnew(SphereVolume(1)));
	rest(body, 0.1001f, 1);
	EXPECT_FALSE(body.is_freezen());
	body.set_linear_velocity(Vector3());
	body.set_angular_velocity(Vector3(0, 0.2f, 0));
	for (int i = 0; i < 20; i++)
		body.update_freeze(0.05f);
	EXPECT_FALSE(body.is_freezen());
}

TEST_F(PhysicsBodyTest, UnfreezeOnlyForcesAnAwakeBodyWhenAsked) {
	RigidBody body(1, memnew(SphereVolume(1)));
	rest(body, 0, 0.15f);
	body.unfreeze(false); // awake: the rest so far stays
	body.update_freeze(0.1f);
	EXPECT_TRUE(body.is_freezen());
	body.unfreeze(true);
	EXPECT_FALSE(body.is_freezen());
	body.update_freeze(0.1f);
	EXPECT_FALSE(body.is_freezen()); // the idle time was cleared as well
}

TEST_F(PhysicsBodyTest, ABodyThatCannotFreezeNeverSleeps) {
	StaticBody body(memnew(SphereVolume(1)));
	for (int i = 0; i < 100; i++)
		body.update_freeze(0.1f);
	EXPECT_FALSE(body.is_freezen());
}

TEST_F(PhysicsBodyTest, ABodyBelongsToOneWorldAndLeavesItWhenDestroyed) {
	Physics world, other;
	{
		RigidBody body(1, memnew(SphereVolume(1)));
		world.register_body(&body);
		world.register_body(&body);
		expect_no_reports();
		EXPECT_EQ(world.get_body_list_count(), 1);
		other.register_body(&body);
		expect_single_report("physics/physics.cpp", "Condition ' p_body->_ps != 0 && p_body->_ps != this ' failed.");
		EXPECT_EQ(body.get_physics(), &world);
		EXPECT_EQ(other.get_body_list_count(), 0);
		other.remove_body(&body); // not its body: refused, nothing changes
		expect_single_report("physics/physics.cpp", "Condition ' p_body->_ps != this ' failed.");
		EXPECT_EQ(world.get_body_list_count(), 1);
		EXPECT_EQ(body.get_physics(), &world);
	}
	EXPECT_EQ(world.get_body_list_count(), 0);
}

TEST_F(PhysicsBodyTest, AWorldLetsGoOfItsBodiesWhenDestroyed) {
	RigidBody body(1, memnew(SphereVolume(1)));
	{
		Physics world;
		world.register_body(&body);
	}
	EXPECT_EQ(body.get_physics(), nullptr);
}

TEST_F(PhysicsBodyTest, BodiesAreNumberedInConstructionOrder) {
	RigidBody first(1, memnew(SphereVolume(1)));
	StaticBody second(memnew(SphereVolume(1)));
	EXPECT_LT(first.get_serial(), second.get_serial());
}

TEST_F(PhysicsBodyTest, ALongStepWakesAFrozenBodyWithoutCountingRest) {
	RigidBody body(1, memnew(SphereVolume(1)));
	rest(body, 0, 0.3f);
	ASSERT_TRUE(body.is_freezen());
	body.update_freeze(5); // more than any sleep: awake, and no rest counted yet
	EXPECT_FALSE(body.is_freezen());
	body.update_freeze(0.15f);
	EXPECT_FALSE(body.is_freezen());
}

TEST_F(PhysicsBodyTest, APureCollisionBodyAnswersNoSegmentThroughAVolume) {
	class Pure : public RigidBody {
	public:
		Pure() :
				RigidBody(1, memnew(SphereVolume(1))) {}
		bool is_pure_collision() const override { return true; }
	} pure;
	Vector3 point, normal;
	EXPECT_FALSE(pure.intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), point, normal));
	expect_single_report("physics/physics_body.cpp", "Condition ' is_pure_collision() ' failed. returned: false");
}

} // namespace
