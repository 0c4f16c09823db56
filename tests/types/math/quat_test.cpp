/*
 * Checks quaternions given as x, y, z, w or as an axis and an angle. The tests cover composing,
 * inverting, interpolating and taking logarithms of rotations, and how zero-length input falls
 * back to a defined result. Because q and -q describe the same rotation, the interpolation cases
 * feed in negated ends as well. Comparisons use a tolerance, except where a result must match
 * another computation exactly.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/quat.h"

namespace {

class QuatTest : public EngineTest {};

TEST_F(QuatTest, AxisAngleAndDegenerateAxes) {
	// A zero or nearly zero axis gives no direction to turn about, so the result is the identity,
	// whatever the angle.
	EXPECT_TRUE(Quat(Vector3(), 1).is_identity());
	EXPECT_TRUE(Quat(Vector3(0.0000001, 0, 0), 1).is_identity());
	// The axis length does not matter.
	EXPECT_TRUE(quats_near(Quat(Vector3(0, 0, 5), 1), Quat(Vector3(0, 0, 1), 1)));
	EXPECT_TRUE(Quat().is_identity());
	EXPECT_TRUE(Quat(0, 0, 0, 0).is_zero());
}

TEST_F(QuatTest, ProductsComposeRotationsAndMayAlias) {
	Quat a(Vector3(1, 0, 0), 0.5), b(Vector3(0, 1, 1), -1.2);
	Quat ab = a * b;
	Quat self = a;
	self *= b;
	// A tolerance of 0 demands the very same components, so aliased and separate operands must go
	// through equal arithmetic.
	EXPECT_TRUE(quats_near(self, ab, 0));
	self = a;
	self.mul(self, b);
	EXPECT_TRUE(quats_near(self, ab, 0));
	self = a;
	// Here the target is the right operand. Writing a component before all the inputs are read
	// would spoil the rest of the product.
	self.mul(a, self);
	EXPECT_TRUE(quats_near(self, a * a, 0));
	EXPECT_TRUE(quats_near(a * Quat(), a, 0));

	// The product of the quaternions rotates as the product of the matrices.
	Vector3 v(0.3, 1, -2), w = v;
	// a * b applies b first: transforming by ab must match transforming by b and then by a.
	ab.transform(v);
	b.transform(w);
	a.transform(w);
	EXPECT_TRUE(vectors_near(v, w, 1e-5));
}

TEST_F(QuatTest, InverseDividesByTheLengthNotItsSquare) {
	// The divisor is the length, so w = 2 gives 2 / 2 = 1, and in the next line x = 2 gives -2 / 2
	// = -1.
	EXPECT_TRUE(quats_near(Quat(0, 0, 0, 2).set_as_inverse(), Quat(0, 0, 0, 1)));
	EXPECT_TRUE(quats_near(Quat(2, 0, 0, 0).inverse(), Quat(-1, 0, 0, 0)));
	EXPECT_TRUE(Quat(0, 0, 0, 0).set_as_inverse().is_identity());
	EXPECT_TRUE(Quat(0, 0, 0, 0).normalize().is_identity());
	Quat a(Vector3(1, 2, 3), 0.7);
	EXPECT_TRUE(quats_near(a * a.inverse(), Quat()));
	// Negation gives the inverse rotation at unit length, so the factor 3 drops out.
	EXPECT_TRUE(quats_near(-(a * 3), a.inverse()));
	// The zero quaternion has no inverse: its negation stays finite.
	EXPECT_TRUE(Quat(0, 0, 0, 0).get_negated().is_identity());
}

TEST_F(QuatTest, InterpolationTakesTheShorterArc) {
	Quat identity;
	// This is the identity rotation with its sign flipped. Mixing w = 1 and w = -1 halfway without
	// a sign correction would cancel to zero.
	Quat negated(0, 0, 0, -1);
	EXPECT_TRUE(quats_near(Quat().slerp(identity, negated, 0.5), identity));
	EXPECT_TRUE(quats_near(Quat().blend(identity, negated, 0.5), identity));

	Quat a(Vector3(0, 0, 1), 0), b(Vector3(0, 0, 1), 1);
	Quat half(Vector3(0, 0, 1), 0.5);
	// The two-argument forms start from the object itself, so each call gets its own copy of a.
	EXPECT_TRUE(quats_near(Quat(a).slerp(b, 0.5), half));
	EXPECT_TRUE(quats_near(Quat(a).blend(b, 0.5), half));
	EXPECT_TRUE(quats_near(Quat(a).slerp(b, 0), a));
	EXPECT_TRUE(quats_near(Quat(a).slerp(b, 1), b));
	EXPECT_TRUE(quats_near(Quat(a).blend(b * -1, 1), b)); // -b: the same rotation
}

TEST_F(QuatTest, LogarithmAndExponentialAreInverse) {
	Quat q(Vector3(0.2, -1, 0.4), 1.3);
	Quat back = Quat(q).ln().exp();
	EXPECT_TRUE(quats_near(back, q));
	// The identity has no turn, so its logarithm is zero in all four components.
	EXPECT_TRUE(quats_near(Quat().ln(), Quat(0, 0, 0, 0)));
}

TEST_F(QuatTest, ScriptOnlyOperationsKeepTheirFixedResults) {
	Quat q(1, 2, 3, 4);
	q.scalar(2);
	EXPECT_EQ(q, Quat(1, 2, 3, 4));
	Vector3 x(1, 1, 1), y(2, 2, 2), z(3, 3, 3);
	q.get_axes(&x, &y, &z);
	EXPECT_EQ(x, Vector3(1, 1, 1));
	q.set_from_axes(x, y, z);
	EXPECT_TRUE(q.is_identity());
}

TEST_F(QuatTest, ArithmeticWithScalarsTouchesAllFour) {
	EXPECT_EQ(Quat(1, 2, 3, 4) + 2, Quat(3, 4, 5, 6));
	EXPECT_EQ(Quat(1, 2, 3, 4) * 2, Quat(2, 4, 6, 8));
	EXPECT_EQ(Quat(1, 2, 3, 4) - Quat(1, 1, 1, 1), Quat(0, 1, 2, 3));
	EXPECT_EQ(Quat(1, -2, 3, -4).abs(), Quat(1, 2, 3, 4));
	// The conjugate flips x, y and z but keeps w, whereas adding a scalar above changes w too.
	EXPECT_EQ(Quat(1, 2, 3, 4).cnj(), Quat(-1, -2, -3, 4));
	EXPECT_FLOAT_EQ(Quat(1, 2, 3, 4).squared(), 30);
}

TEST_F(QuatTest, EulerAnglesOfSingleAxisTurns) {
	real_t a, b, c;
	Quat(Vector3(0, 0, 1), 0.4).get_euler_angles(a, b, c);
	EXPECT_NEAR(a, 0, 1e-6);
	EXPECT_NEAR(b, 0, 1e-6);
	// A turn of 0.4 about z comes back in the third angle with the opposite sign.
	EXPECT_NEAR(c, -0.4, 1e-6);
}

TEST_F(QuatTest, TrackballHeight) {
	EXPECT_FLOAT_EQ(trackball_height(1, 0, 0), 1);
	// 0.6 is within 1/√2 ≈ 0.707 of the centre, so the height is on the sphere: √(1 - 0.36) = 0.8.
	EXPECT_FLOAT_EQ(trackball_height(1, 0.6, 0), 0.8);
	EXPECT_FLOAT_EQ(trackball_height(1, 1, 0), 0.5); // hyperbolic part: (1/√2)² / 1
}

} // namespace
