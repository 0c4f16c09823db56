/*
 * Checks how a static body moves: set_transform only stores a pending placement, and the next
 * world step carries it out. In that step integrate_changes derives the velocities from the
 * pending move, and integrate_velocities puts the body in place and zeroes the linear velocity
 * again. can_process tells whether a step is still needed, and teleport skips the whole path.
 * Flags, immunity to forces and bodies without a volume are covered as well.
 */
#include "collision/physics_test_fixture.h"

#include "collision/sphere_volume.h"
#include "physics/static_body.h"

namespace {

class StaticBodyTest : public PhysicsTest {
protected:
	// One world step as the world drives a processed body.
	void step(PhysicsBody &p_body, float p_step) {
		// A fatal assertion leaves only this helper, so the calling test goes on after a failure
		// here.
		ASSERT_TRUE(p_body.can_process());
		p_body.integrate_changes(p_step);
		p_body.integrate_forces(p_step);
		p_body.integrate_velocities(p_step);
	}
};

TEST_F(StaticBodyTest, AMoveTakesEffectInTheNextStepWithTheVelocityThatCarriesIt) {
	StaticBody body(memnew(SphereVolume(1)));
	// A new body asks for one step even though nothing has moved it; without this step the move
	// below would not start from a settled state.
	step(body, 0.1f); // the first placement, at the identity
	EXPECT_FALSE(body.can_process());

	body.set_transform(translated(1, 0, 0));
	EXPECT_TRUE(body.get_transform().is_identity()); // not yet
	EXPECT_TRUE(body.can_process());
	body.integrate_changes(0.1f);
	body.integrate_forces(0.1f);
	// The distance over the step: 1 / 0.1 = 10.
	EXPECT_VEC_NEAR(body.get_linear_velocity(), 10, 0, 0, 1e-5);
	body.integrate_velocities(0.1f);
	// The tolerance is 0: the body must land on the requested placement itself, with no rounding
	// left from velocity times step.
	EXPECT_VEC_NEAR(body.get_transform().get_translation(), 1, 0, 0, 0);
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_FALSE(body.can_process());
}

TEST_F(StaticBodyTest, VelocitiesStayZeroBeforeAnyStepIsKnown) {
	StaticBody body(memnew(SphereVolume(1)));
	// No integrate_changes has run, so there is no step length to divide the distance of 5 by.
	body.set_transform(translated(5, 0, 0));
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_TRUE(body.get_angular_velocity().is_zero());
}

TEST_F(StaticBodyTest, ATurnAboutOneAxisCountsTwice) {
	StaticBody body(memnew(SphereVolume(1)));
	step(body, 0.1f);
	Matrix4 turned;
	turned.rotate_y(0.1f);
	body.set_transform(turned);
	body.integrate_changes(0.1f);
	// The turn of 0.1 rad in 0.1 s gives 2 * 0.1 / 0.1 = 2 about y.
	EXPECT_VEC_NEAR(body.get_angular_velocity(), 0, 2, 0, 1e-4);
}

TEST_F(StaticBodyTest, FlagsFollowCollidableAndExtraFlags) {
	StaticBody body(memnew(SphereVolume(1)));
	const struct {
		// Collidable gives 1, otherwise 8, and the extra bits are joined on: 1 | 4 = 5, 8 | 4 =
		// 12. One body runs through all rows, so a base bit left over from the row before would
		// show.
		bool collidable;
		int extra, flags;
	} cases[] = { { true, 0, 1 }, { false, 0, 8 }, { true, 4, 5 }, { false, 4, 12 } };
	for (const auto &c : cases) {
		body.set_collidable(c.collidable);
		body.set_extra_flags(c.extra);
		EXPECT_EQ(body.get_flags(), c.flags);
	}
}

TEST_F(StaticBodyTest, ATeleportCancelsAPendingMove) {
	StaticBody body(memnew(SphereVolume(1)));
	step(body, 0.1f);
	body.set_transform(translated(3, 0, 0));
	body.teleport(translated(0, 5, 0));
	EXPECT_FALSE(body.can_process());
	EXPECT_VEC_NEAR(body.get_transform().get_translation(), 0, 5, 0, 0);
	body.set_transform(translated(1, 5, 0)); // starts from the teleported placement
	body.integrate_changes(0.5f);
	// (1 - 0) / 0.5 = 2 with no y part. Starting from the cancelled move at x = 3 would give -4
	// instead.
	EXPECT_VEC_NEAR(body.get_linear_velocity(), 2, 0, 0, 1e-5);
}

TEST_F(StaticBodyTest, ForcesDoNotMoveIt) {
	StaticBody body(memnew(SphereVolume(1)));
	body.apply_impulse(Vector3(0, 1, 0), Vector3(5, 5, 5));
	body.set_linear_velocity(Vector3(1, 1, 1));
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_EQ(body.get_inv_mass(), 0);
	EXPECT_TRUE(body.get_inv_inertia_tensor().is_zero());
	EXPECT_FALSE(body.can_freeze());
	// The extra parentheses keep this from being parsed as a function declaration.
	StaticBody bare((IRef<Volume>()));
	EXPECT_TRUE(bare.get_aabb() == Rect3());
}

// A body without a volume has no box to give: the world would place it
// nowhere, so asking is a fault the engine reports.
TEST_F(StaticBodyTest, WithoutAVolumeTheBoxIsReportedAndEmpty) {
	StaticBody body((IRef<Volume>()));
	// Placed away from the origin, so that the zero box below cannot be mistaken for one at the
	// body's position.
	body.teleport(Matrix4().load_translate(Vector3(3, 4, 5)));
	// Asked for once and kept, because exactly one report is expected.
	Rect3 box = body.get_aabb();
	expect_single_report("physics/static_body.cpp", "Condition ' volume.is_null() ' failed. returned: Rect3()");
	EXPECT_EQ(box.pos, Vector3());
	EXPECT_EQ(box.size, Vector3());
}

} // namespace
