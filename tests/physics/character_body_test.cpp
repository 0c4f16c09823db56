/*
 * Drives a character body by hand, never through the world's own step, and checks the velocity,
 * facing and floor state that result. The fixture registers the character with a world, which
 * supplies gravity, and keeps a floor body for contacts. Walking tests report a contact and then
 * integrate forces, in that order, as the contact decides whether the character stands on a floor.
 * Velocities are compared with gravity's part taken out, so walking can be checked apart from
 * falling.
 */
#include "collision/physics_test_fixture.h"

#include "collision/sphere_volume.h"
#include "physics/character_body.h"
#include "physics/physics.h"
#include "physics/static_body.h"

namespace {

class CharacterBodyTest : public PhysicsTest {
protected:
	// GoogleTest builds a new fixture for each test, so gravity set in one does not carry over to
	// the next.
	Physics world;
	// Made once the object owner exists; gone before it goes.
	CharacterBody *character_body = nullptr;
	// Not registered with the world; tests that need it to move call its integration methods
	// themselves.
	StaticBody *floor_body = nullptr;

	void SetUp() override {
		PhysicsTest::SetUp();
		character_body = memnew(CharacterBody(1, memnew(SphereVolume(0.5f))));
		floor_body = memnew(StaticBody(memnew(SphereVolume(1))));
		world.register_body(character_body);
		floor_body->teleport(Matrix4());
	}

	void TearDown() override {
		memdelete(character_body);
		memdelete(floor_body);
		PhysicsTest::TearDown();
	}

	// Read anew at each call, so the helpers follow a test that changes gravity.
	Vector3 down() { return world.get_world_settings()->gravity.get_normalized(); }

	// One step standing on the floor (a contact straight along gravity).
	void step_on_floor(float p_step) {
		character_body->notify_contact(floor_body, Vector3(), down());
		character_body->integrate_forces(p_step);
	}

	Vector3 horizontal_velocity() {
		Vector3 v = character_body->get_linear_velocity();
		// Takes out the part along gravity: with down (0, -1, 0), a velocity of (2, -5, -3) leaves
		// (2, 0, -3).
		return v - down() * v.dot(down());
	}
};

TEST_F(CharacterBodyTest, WalkingAcceleratesToTheWalkingSpeed) {
	// Both gravities are at right angles to -z, so the same walk is expected on a floor and on a
	// wall.
	for (const Vector3 &gravity : { Vector3(0, -9.8f, 0), Vector3(9.8f, 0, 0) }) {
		world.get_world_settings()->set_gravity(gravity);
		character_body->reset_velocity();
		character_body->set_walk_max_velocity(3);
		// Gains 9 × 0.1 per step; the fourth would reach 3.6 and is held at 3.
		const float expected[] = { 0.9f, 1.8f, 2.7f, 3.0f, 3.0f };
		for (float speed : expected) {
			step_on_floor(0.1f);
			EXPECT_VEC_NEAR(horizontal_velocity(), 0, 0, -speed, 1e-5);
		}
	}
}

TEST_F(CharacterBodyTest, WithoutAWalkingSpeedTheHorizontalVelocityDecays) {
	character_body->set_linear_velocity(Vector3(2, 0, -3));
	step_on_floor(0.1f); // along and sideways each lose 14 × 0.1
	EXPECT_VEC_NEAR(horizontal_velocity(), 0.6f, 0, -1.6f, 1e-5);
	// Sideways, 0.6 is less than the 1.4 loss and stops at 0, while 1.6 along still leaves 0.2.
	step_on_floor(0.1f);
	EXPECT_VEC_NEAR(horizontal_velocity(), 0, 0, -0.2f, 1e-5);
	step_on_floor(0.1f);
	EXPECT_VEC_NEAR(horizontal_velocity(), 0, 0, 0, 1e-5); // never past 0
}

TEST_F(CharacterBodyTest, AReversalBrakesBeforeTurning) {
	character_body->set_walk_max_velocity(3);
	character_body->set_linear_velocity(Vector3(0, 0, 3)); // away from the target
	step_on_floor(0.1f);
	// 3 × 0.8 × 0.1 = 0.24, turned onto the target at once, then walked: +0.9
	EXPECT_VEC_NEAR(horizontal_velocity(), 0, 0, -1.14f, 1e-4);
}

TEST_F(CharacterBodyTest, FacingTurnsByItsFractionPerStep) {
	character_body->set_facing_vector(Vector3(1, 0, 0)); // 90° from the target
	step_on_floor(0.05f); // 0.05 × 10: half of the angle
	// The dot product of unit vectors is the cosine of the angle left: 90° less half is 45°, about
	// 0.707.
	EXPECT_NEAR(character_body->get_facing_vector().dot(Vector3(0, 0, -1)), cosf(Math_PI / 4), 1e-5);
	step_on_floor(0.1f); // the whole fraction: onto the target
	EXPECT_VEC_NEAR(character_body->get_facing_vector(), 0, 0, -1, 1e-5);
}

TEST_F(CharacterBodyTest, FloorContactsLieWithinAboutThirtySevenDegreesOfGravity) {
	const struct {
		float degrees;
		bool floor;
	} cases[] = { { 0, true }, { 35, true }, { 40, false }, { 90, false } };
	for (const auto &c : cases) {
		// A new body per case, so no floor state is left from the previous angle.
		CharacterBody fresh(1, memnew(SphereVolume(0.5f)));
		world.register_body(&fresh);
		EXPECT_FALSE(fresh.is_on_floor()); // off the floor until a first contact
		float a = c.degrees * Math_PI / 180;
		// Tilts the contact from straight down towards +x: 0° is flat floor, 90° a wall.
		fresh.notify_contact(floor_body, Vector3(), Vector3(sinf(a), -cosf(a), 0));
		fresh.integrate_forces(0.01f);
		EXPECT_EQ(fresh.is_on_floor(), c.floor) << c.degrees;
	}
}

TEST_F(CharacterBodyTest, ItRidesAMovingPlatform) {
	floor_body->integrate_forces(0.1f);
	floor_body->set_transform(translated(1, 0, 0)); // moving at (10, 0, 0) in this step
	floor_body->integrate_changes(0.1f);
	step_on_floor(0.1f);
	EXPECT_VEC_NEAR(horizontal_velocity(), 10, 0, 0, 1e-4);
	// Floor friction alone would take 1.4 and leave 8.6, so reaching 0 shows the platform's whole
	// speed is removed.
	floor_body->integrate_velocities(0.1f); // the platform stops
	step_on_floor(0.1f);
	EXPECT_VEC_NEAR(horizontal_velocity(), 0, 0, 0, 1e-4); // its speed is taken back
}

TEST_F(CharacterBodyTest, AJumpStartsFromTheFloorsUpwardSpeed) {
	floor_body->integrate_forces(0.1f);
	floor_body->set_transform(translated(0, 0.2f, 0)); // rising at 2
	floor_body->integrate_changes(0.1f);
	character_body->set_linear_velocity(Vector3(0, -5, 0));
	step_on_floor(0.1f);
	character_body->set_jump(true);
	// The jump's 10 plus the floor's 2; the earlier fall at -5 does not count.
	EXPECT_NEAR(character_body->get_linear_velocity().y, 12, 1e-4);
	EXPECT_FALSE(character_body->is_on_floor());
	EXPECT_TRUE(character_body->is_going_up());

	character_body->set_jump(false);
	character_body->set_jump(true); // in the air: ignored
	EXPECT_FALSE(character_body->is_jump());
}

TEST_F(CharacterBodyTest, ReleasingTheJumpEarlyPullsThreeGravitiesMore) {
	float speeds[2];
	// Index 0 releases the jump at once, index 1 keeps it held.
	for (int held = 0; held < 2; held++) {
		CharacterBody jumper(1, memnew(SphereVolume(0.5f)));
		world.register_body(&jumper);
		jumper.notify_contact(floor_body, Vector3(), down());
		jumper.integrate_forces(0.1f);
		jumper.set_jump(true);
		if (!held)
			jumper.set_jump(false);
		jumper.integrate_forces(0.1f);
		jumper.integrate_velocities(0.1f);
		speeds[held] = jumper.get_linear_velocity().y;
	}
	EXPECT_NEAR(speeds[1], 10 - 0.98f, 1e-4);
	// Held gives 9.02, released 9.02 - 2.94 = 6.08.
	EXPECT_NEAR(speeds[0], speeds[1] - 3 * 9.8f * 0.1f, 1e-4);
}

TEST_F(CharacterBodyTest, SpeedIsCappedAtThirtyFour) {
	character_body->set_linear_velocity(Vector3(0, 24, 32)); // 40
	character_body->integrate_velocities(0.01f);
	// Scaled by 34 / 40 = 0.85 on both axes, so the direction is kept.
	EXPECT_VEC_NEAR(character_body->get_linear_velocity(), 0, 20.4f, 27.2f, 1e-4);
}

TEST_F(CharacterBodyTest, TheWalkApplyProportionIsClampedAndZeroLeavesWalkingOff) {
	character_body->set_walk_apply_proportion(2);
	EXPECT_EQ(character_body->get_walk_apply_proportion(), 1);
	character_body->set_walk_apply_proportion(-1);
	EXPECT_EQ(character_body->get_walk_apply_proportion(), 0);
	character_body->set_walk_max_velocity(3);
	character_body->set_linear_velocity(Vector3(1, 0, 0));
	step_on_floor(0.1f);
	// At proportion 0 the walk neither speeds the body up nor slows it; decay would have taken the
	// 1 to 0.
	EXPECT_VEC_NEAR(horizontal_velocity(), 1, 0, 0, 1e-5);
}

TEST_F(CharacterBodyTest, SetTransformMovesAndSetFacingTurns) {
	character_body->set_facing_vector(Vector3(1, 0, 0));
	// This transform has no rotation, yet the facing set before must survive it.
	character_body->set_transform(translated(4, 5, 6));
	Matrix4 t = character_body->get_transform();
	EXPECT_VEC_NEAR(t.get_translation(), 4, 5, 6, 0);
	EXPECT_VEC_NEAR(t.get_z(), 1, 0, 0, 1e-6); // still facing +x
	character_body->set_facing_vector(Vector3(0, 0, 1));
	EXPECT_VEC_NEAR(character_body->get_transform().get_z(), 0, 0, 1, 1e-6);
	EXPECT_VEC_NEAR(character_body->get_transform().get_translation(), 4, 5, 6, 0);
}

} // namespace
