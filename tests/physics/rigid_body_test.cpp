/*
 * Exercises the physics of a single rigid body: how its mass argument becomes an inverse mass, how
 * impulses, gravity and damping change its velocities, and how a time step turns those velocities
 * into a new placement. The world-space inverse inertia tensor is cached state:
 * integrate_velocities and set_mass bring it up to date, while set_transform alone leaves it as it
 * was. Expected values are worked out by hand or rebuilt with plain matrix products. Bodies
 * without a volume, segment queries and weakly held owners round off the set.
 */
#include "collision/physics_test_fixture.h"

#include "collision/sphere_volume.h"
#include "fileio/iapi_data.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"

namespace {

class RigidBodyTest : public PhysicsTest {};

// The tensor gives no turn for any push.
bool turns_nothing(const Matrix4 &p_tensor) {
	// No component is zero, so a nonzero entry anywhere on a diagonal tensor would show in the
	// result.
	Vector3 v(1, 2, 3);
	return p_tensor.transform(v).is_zero();
}

// A zero mass is raised to 1e-6, giving an inverse of 1e6 instead of a division by zero. A
// negative mass is stored as 1e7 with inverse 0, and a positive one whose inverse falls below 1e-7
// also gets inverse 0 but keeps its own mass.
TEST_F(RigidBodyTest, MassRule) {
	const struct {
		float argument, mass, inv_mass;
	} cases[] = {
		{ 0, 1e-6f, 1e6f },
		{ -1, 1e7f, 0 }, // immovable
		{ 2e7f, 2e7f, 0 }, // 5e-8 is below 1e-7
		{ 4, 4, 0.25f },
	};
	IRef<Volume> ball = memnew(SphereVolume(1));
	for (const auto &c : cases) {
		RigidBody body(c.argument, ball);
		EXPECT_FLOAT_EQ(body.get_mass(), c.mass) << c.argument;
		EXPECT_FLOAT_EQ(body.get_inv_mass(), c.inv_mass) << c.argument;
	}
	RigidBody changed(1, ball);
	// Making an existing body immovable must clear the inverse mass and the tensor at once, with
	// no integration step in between.
	changed.set_mass(-5);
	EXPECT_EQ(changed.get_inv_mass(), 0);
	EXPECT_TRUE(turns_nothing(changed.get_inv_inertia_tensor()));
}

TEST_F(RigidBodyTest, AnImmovableBodyIgnoresImpulsesAndGravity) {
	Physics world;
	RigidBody body(-1, memnew(SphereVolume(1)));
	world.register_body(&body);
	// The push is off centre, so a movable body would gain both velocities: the torque is (0, 1,
	// 0) × (5, 0, 0) = (0, 0, -5).
	body.apply_impulse(Vector3(0, 1, 0), Vector3(5, 0, 0));
	body.integrate_forces(0.1f);
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_TRUE(body.get_angular_velocity().is_zero());
	// zero inverse inertia, not the negative tensor a negative mass would give
	EXPECT_TRUE(turns_nothing(body.get_inv_inertia_tensor()));
}

TEST_F(RigidBodyTest, ImpulsesPushAndTurnThroughTheTensor) {
	RigidBody body(2, memnew(SphereVolume(1))); // inertia 0.8 on each axis
	// The first argument is the offset from the centre, the second the impulse. Linear: 1 / 2 =
	// 0.5 along x. Angular: (0, 1, 0) × (1, 0, 0) = (0, 0, -1), divided by the inertia 0.8 gives
	// -1.25 about z.
	body.apply_impulse(Vector3(0, 1, 0), Vector3(1, 0, 0));
	EXPECT_VEC_NEAR(body.get_linear_velocity(), 0.5, 0, 0, 1e-6);
	EXPECT_VEC_NEAR(body.get_angular_velocity(), 0, 0, -1.25, 1e-5);
	// Adds the spin's share to the linear velocity: (0, 0, -1.25) × (1, 0, 0) = (0, -1.25, 0).
	EXPECT_VEC_NEAR(body.get_velocity_at_point(Vector3(1, 0, 0)), 0.5, -1.25, 0, 1e-5);
	body.reset_velocity();
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_TRUE(body.get_angular_velocity().is_zero());
}

TEST_F(RigidBodyTest, GravityActsOnlyInAWorldAndDampingNeverReverses) {
	RigidBody body(3, memnew(SphereVolume(1)));
	body.integrate_forces(0.5f);
	EXPECT_TRUE(body.get_linear_velocity().is_zero()); // unregistered

	Physics world;
	world.get_world_settings()->set_gravity(Vector3(2, 0, 0));
	world.register_body(&body);
	body.integrate_forces(0.5f);
	// Gravity is added first, 2 * 0.5 = 1, and damping then scales the sum by 1 - 0.5 * 0.1 =
	// 0.95. The mass of 3 plays no part.
	EXPECT_VEC_NEAR(body.get_linear_velocity(), 1 * 0.95f, 0, 0, 1e-6);
	body.set_affected_by_gravity(false);
	body.set_linear_velocity(Vector3(1, 2, 3));
	body.set_angular_velocity(Vector3(3, 2, 1));
	// Without the clamp at zero the factor would be -1 and the body would fly backwards at full
	// speed.
	body.integrate_forces(20); // 1 - 20 * 0.1 < 0: stops
	EXPECT_TRUE(body.get_linear_velocity().is_zero());
	EXPECT_TRUE(body.get_angular_velocity().is_zero());
}

TEST_F(RigidBodyTest, VelocitiesMoveAndTurnTheBody) {
	RigidBody body(1, memnew(SphereVolume(1)));
	int moved = 0;
	struct Counter : public SignalTarget {
		int *count;
		void on_moved() { (*count)++; }
	} counter;
	counter.count = &moved;
	Method m;
	m.set(&counter, &Counter::on_moved);
	body.transform_changed.connect(m);

	body.set_transform(translated(1, 2, 3));
	body.set_linear_velocity(Vector3(0, -2, 0));
	body.set_angular_velocity(Vector3(0, 0, Math_PI)); // half a turn per second
	body.integrate_velocities(0.5f);
	Matrix4 t = body.get_transform();
	// y goes from 2 to 2 - 2 * 0.5 = 1; the other coordinates have no velocity.
	EXPECT_VEC_NEAR(t.get_translation(), 1, 1, 3, 1e-6);
	EXPECT_VEC_NEAR(t.get_x(), 0, 1, 0, 1e-6); // a quarter turn about z
	// The slot was connected before set_transform, so that call and the integration together raise
	// the signal just once.
	EXPECT_EQ(moved, 1);
	// The bounds follow the move: centre (1, 1, 3) less the radius 1 on each axis.
	EXPECT_VEC_NEAR(body.get_aabb().pos, 0, 0, 2, 1e-6);
}

TEST_F(RigidBodyTest, TheTensorFollowsTheLastIntegratedRotation) {
	class Rod : public SphereVolume { // inertia 1 about x, 2 about y and z
	public:
		Vector3 get_local_inertia(float p_mass) const override { return Vector3(1, 2, 2); }
	};
	RigidBody body(1, memnew(Rod));
	EXPECT_FLOAT_EQ(body.get_inv_inertia_tensor().get(0, 0), 1);
	// The quarter turn swaps the x and y inertias in world space, but the tensor keeps its old
	// value until the next integration. The body has no velocity, so the 0.1 s step changes
	// nothing except the tensor.
	body.set_transform(rotated_z(Math_PI / 2));
	EXPECT_FLOAT_EQ(body.get_inv_inertia_tensor().get(0, 0), 1); // not yet
	body.integrate_velocities(0.1f);
	Matrix4 tensor = body.get_inv_inertia_tensor();
	EXPECT_NEAR(tensor.get(0, 0), 0.5f, 1e-6);
	EXPECT_NEAR(tensor.get(1, 1), 1, 1e-6);
}

// The world-space tensor is R·D·Rᵀ for the integrated rotation R and the
// diagonal D of inverse inertias, element for element as the full matrix
// product gives it, whatever the axis.
TEST_F(RigidBodyTest, TheTensorIsTheRotatedDiagonalOfInverseInertias) {
	class Brick : public SphereVolume { // a different inertia about each axis
	public:
		Vector3 get_local_inertia(float p_mass) const override { return Vector3(1, 2, 4); }
	};
	const Vector3 spins[] = { Vector3(0, 0, 3), Vector3(1, 2, -0.5f), Vector3(-4, 0.3f, 2.2f) };
	for (const Vector3 &spin : spins) {
		RigidBody body(1, memnew(Brick));
		// The translation must leave no trace in the tensor, which is why it is cleared from the
		// rotation before the expected product is built.
		body.set_transform(translated(3, -2, 5));
		body.set_angular_velocity(spin);
		body.integrate_velocities(0.2f);
		Matrix4 rotation = body.get_transform(), diagonal, transposed;
		rotation.clear_translation();
		diagonal.load_scale(Vector3(1, 0.5f, 0.25f));
		transposed = rotation;
		transposed.transpose();
		Matrix4 expected = rotation * diagonal * transposed, tensor = body.get_inv_inertia_tensor();
		// The comparison is exact, so a shorter way to compute the tensor has to round just as the
		// full product does.
		for (int m = 0; m < 16; m++)
			EXPECT_EQ(tensor.m[m], expected.m[m]) << "element " << m << " spin " << spin.x << "," << spin.y << "," << spin.z;
		// Off-diagonal entries appear only when the turn mixes unequal axes. The first spin turns
		// 0.6 rad about z, which makes entry (0, 1) about 0.5 * sin 0.6 * cos 0.6 = 0.23.
		EXPECT_GT(fabsf(tensor.get(0, 1)) + fabsf(tensor.get(0, 2)) + fabsf(tensor.get(1, 2)), 0.05f) << "no turn mixed the axes: a weak case";
	}
}

// A transform whose bottom row is not 0, 0, 0, 1 (a script may set any
// matrix) still gets the whole product, bottom row and translation column
// included.
TEST_F(RigidBodyTest, AnyOtherTransformGetsTheWholeProduct) {
	class Brick : public SphereVolume {
	public:
		Vector3 get_local_inertia(float p_mass) const override { return Vector3(1, 2, 4); }
	};
	RigidBody body(1, memnew(Brick));
	Matrix4 skewed = rotated_z(0.7f);
	// Entries 3, 7, 11 and 15 form the bottom row, as columns are stored one after another. The
	// corner of the product becomes 0.5² * 1 + 0.25² * 0.25 + 2² * 1 = 4.265625, so code that
	// assumes a 1 there fails.
	skewed.m[3] = 0.5f;
	skewed.m[11] = -0.25f;
	skewed.m[15] = 2;
	body.set_transform(skewed);
	// The mass is unchanged; the call is here because it rebuilds the tensor from the transform
	// just set, without an integration that would touch the matrix.
	body.set_mass(1);
	Matrix4 diagonal, transposed;
	diagonal.load_scale(Vector3(1, 0.5f, 0.25f));
	transposed = skewed;
	transposed.transpose();
	Matrix4 expected = skewed * diagonal * transposed, tensor = body.get_inv_inertia_tensor();
	for (int m = 0; m < 16; m++)
		EXPECT_EQ(tensor.m[m], expected.m[m]) << "element " << m;
	EXPECT_NE(tensor.m[15], 1);
}

TEST_F(RigidBodyTest, ABodyWithoutAVolumeHasEmptyBoundsAndNoTurn) {
	RigidBody body(1, IRef<Volume>());
	EXPECT_TRUE(body.get_aabb() == Rect3());
	EXPECT_TRUE(turns_nothing(body.get_inv_inertia_tensor()));
	// Only the turning part depends on the volume; the inverse mass is still 1 / 1.
	EXPECT_EQ(body.get_inv_mass(), 1);
	Vector3 point, normal;
	EXPECT_FALSE(body.intersect_segment(Vector3(0, 5, 0), Vector3(0, -5, 0), point, normal));
	expect_single_report("physics/physics_body.cpp", "Condition ' v.is_null() ' failed. returned: false");
}

TEST_F(RigidBodyTest, SegmentsHitTheVolumeWhereTheBodyIs) {
	RigidBody body(1, memnew(SphereVolume(1)));
	// Unlike the tensor, segment queries use a new transform straight away. Coming from above, the
	// segment enters the ball at its top, 3 + 1 = 4, where the normal points up.
	body.set_transform(translated(0, 3, 0));
	Vector3 point, normal;
	ASSERT_TRUE(body.intersect_segment(Vector3(0, 10, 0), Vector3(0, -10, 0), point, normal));
	EXPECT_VEC_NEAR(point, 0, 4, 0, 1e-5);
	EXPECT_VEC_NEAR(normal, 0, 1, 0, 1e-5);
}

TEST_F(RigidBodyTest, OwnersAreHeldWeakly) {
	RigidBody body(1, memnew(SphereVolume(1)));
	{
		// The inner scope holds the only strong reference, so leaving it destroys the owner while
		// the body is still alive.
		IAPIRef owner = memnew(IAPIData);
		body.set_owner(owner);
		EXPECT_EQ(body.get_owner().get_shared(), owner.get_shared());
	}
	EXPECT_TRUE(body.get_owner().is_null()); // gone with its last reference
}

} // namespace
