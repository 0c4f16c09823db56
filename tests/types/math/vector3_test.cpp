/*
 * Checks the three-component vector: lengths and normals, comparisons, rotation, products and
 * projections, curves and component-wise helpers. Many operations change the vector and also
 * return it, so the tests chain calls on temporaries and use named vectors where the changed
 * object itself is examined. Zero vectors recur as input because they have no direction, and they
 * are expected to stay zero instead of dividing by their length.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/vector3.h"

namespace {

class Vector3Test : public EngineTest {};

TEST_F(Vector3Test, ZeroVectorSurvivesNormalisation) {
	Vector3 v;
	EXPECT_TRUE(v.normalize().is_zero());
	EXPECT_TRUE(v.set_length(5).is_zero());
	EXPECT_TRUE(v.get_normalized().is_zero());
	// The three points lie on one line, so they span no triangle and the normal is zero.
	EXPECT_TRUE(Vector3().set_as_normal_of(Vector3(), Vector3(1, 1, 1), Vector3(2, 2, 2)).is_zero());
	// (3, 0, 4) has length 5, so a length of 10 doubles each component.
	EXPECT_TRUE(vectors_near(Vector3(3, 0, 4).set_length(10), Vector3(6, 0, 8)));
}

TEST_F(Vector3Test, NearnessThresholds) {
	// The rows sit close to the limits: 0.000009 and 0.0000101 fall on either side of 0.00001, and
	// a length of 1.001 is already too far from 1.
	const struct {
		Vector3 v;
		bool normalized, almost_zero;
	} cases[] = {
		{ Vector3(1.0000002, 0, 0), true, false },
		{ Vector3(1.001, 0, 0), false, false },
		{ Vector3(0, 0.6, 0.8), true, false },
		{ Vector3(0.000009, 0, 0), false, true },
		{ Vector3(0.0000101, 0, 0), false, false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.v.is_normalized(), c.normalized) << c.v.x;
		EXPECT_EQ(c.v.is_almost_zero(), c.almost_zero) << c.v.x;
	}
}

TEST_F(Vector3Test, SetByAxisRefusesOtherAxes) {
	Vector3 v(1, 2, 3);
	v.set(1, 5);
	EXPECT_EQ(v, Vector3(1, 5, 3));
	// An axis outside 0..2 is reported and leaves the vector as it was.
	for (int axis : { 3, -1 }) {
		v.set(axis, 9);
		expect_single_report("types/math/vector3.cpp", "Index p_axis out of size (3).");
		EXPECT_EQ(v, Vector3(1, 5, 3));
	}
}

TEST_F(Vector3Test, LessThanNeedsEveryComponentSmaller) {
	// The tie in z is enough to fail. Neither of these vectors is less than the other although
	// they differ, so this is no ordering for sorting.
	EXPECT_FALSE(Vector3(0, 0, 0) < Vector3(1, 1, 0));
	EXPECT_TRUE(Vector3(0, 0, 0) < Vector3(1, 1, 1));
	EXPECT_FALSE(Vector3(1, 1, 1) < Vector3(1, 1, 1));
}

TEST_F(Vector3Test, RotateDropsTheAxisComponentAndKeepsTheLength) {
	// The z part lies along the axis and is dropped, but the full length √2 is put back on the
	// remaining x direction, which a quarter turn carries to y.
	Vector3 v(1, 0, 1);
	v.rotate(Vector3(0, 0, 1), Math_PI / 2);
	EXPECT_TRUE(vectors_near(v, Vector3(0, sqrtf(2), 0)));
	Vector3 x(1, 0, 0);
	x.rotate(Vector3(0, 0, 5), Math_PI / 2); // axis length does not matter
	EXPECT_TRUE(vectors_near(x, Vector3(0, 1, 0)));
	// Nothing is left once the part along the axis is dropped, so there is no direction to give
	// the length to.
	Vector3 parallel(0, 0, 2);
	parallel.rotate(Vector3(0, 0, 1), 1);
	EXPECT_TRUE(vectors_near(parallel, Vector3()));
}

TEST_F(Vector3Test, SlideScalesThePlanePartByTheApproach) {
	const Vector3 n(0, 1, 0);
	// The part along the plane, (1, 0, 0), is scaled by one minus the cosine of the approach to
	// the normal, here 1/√2, leaving about 0.293. Straight in, that factor is 0; grazing, it is 1.
	EXPECT_TRUE(vectors_near(Vector3(1, -1, 0).slide(n), Vector3(1 - 1 / sqrtf(2), 0, 0)));
	EXPECT_TRUE(vectors_near(Vector3(0, -3, 0).slide(n), Vector3())); // straight in
	EXPECT_TRUE(vectors_near(Vector3(2, 0, 0).slide(n), Vector3(2, 0, 0))); // grazing
	EXPECT_TRUE(vectors_near(Vector3().slide(n), Vector3()));
}

TEST_F(Vector3Test, ProductsAndProjections) {
	Vector3 x(1, 0, 0), y(0, 1, 0);
	EXPECT_EQ(Vector3::cross(x, y), Vector3(0, 0, 1));
	EXPECT_EQ(x.cross(y), Vector3(0, 0, 1));
	EXPECT_TRUE(vectors_near(Vector3(1, 1, 0).reflect(y), Vector3(1, -1, 0)));
	// The target's length of 5 does not matter; only its direction does.
	EXPECT_TRUE(vectors_near(Vector3(2, 3, 0).project(Vector3(5, 0, 0)), Vector3(2, 0, 0)));
	EXPECT_NEAR(x.angle_with(y), Math_PI / 2, 1e-6);
	EXPECT_TRUE(Vector3(1, 2, 3).is_colinear_with(Vector3(2, 4, 6)));
	// Swapping x and y with one sign changed gives a dot product of -2 + 2 = 0. For (0, 0, 3) that
	// would yield a zero vector, so z has to be used instead.
	EXPECT_EQ(Vector3(1, 2, 3).get_orthogonal_vector(), Vector3(-2, 1, 0));
	EXPECT_EQ(Vector3(0, 0, 3).get_orthogonal_vector(), Vector3(3, 0, 0));
	EXPECT_EQ(Vector3(0, 0, 3).get_orthogonal_vector().dot(Vector3(0, 0, 3)), 0);
}

TEST_F(Vector3Test, CubicRunsFromFirstToLastPoint) {
	Vector3 p0(1, 2, 3), m0(10, 0, 0), m1(0, 10, 0), p1(4, 5, 6);
	// The start value must not leak into the result, which depends on the arguments alone.
	Vector3 v(99, 99, 99);
	EXPECT_EQ(v.cubic(p0, m0, m1, p1, 0), p0);
	EXPECT_EQ(v.cubic(p0, m0, m1, p1, 1), p1);
	// Halfway, a cubic Hermite curve weighs both end points by 0.5 and the tangents by 0.125 and
	// -0.125.
	EXPECT_TRUE(vectors_near(v.cubic(p0, m0, m1, p1, 0.5), (p0 + p1) * 0.5 + (m0 - m1) * 0.125));
}

TEST_F(Vector3Test, SnapRoundsToTheStep) {
	Vector3 v(0.26, 0.74, -0.3);
	// 0.26 / 0.5 = 0.52 and 0.74 / 0.5 = 1.48 both round to one step, giving 0.5.
	v.snap(0.5);
	EXPECT_TRUE(vectors_near(v, Vector3(0.5, 0.5, 0)));
}

TEST_F(Vector3Test, InPlaceHelpers) {
	EXPECT_EQ(Vector3(-1, 2, -3).abs(), Vector3(1, 2, 3));
	// Negative components are raised to 0 and the others are kept.
	EXPECT_EQ(Vector3(-1, 2, -3).adjust_min_bounds(), Vector3(0, 2, 0));
	EXPECT_EQ(Vector3(1, 5, 3).min(Vector3(2, 4, 3)), Vector3(1, 4, 3));
	EXPECT_EQ(Vector3(1, 5, 3).max(Vector3(2, 4, 3)), Vector3(2, 5, 3));
	EXPECT_EQ(Vector3(2, 4, 2).cartesianize(), Vector3(1, 2, 1));
	EXPECT_EQ(Vector3::lerp(Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5), Vector3(1, 2, 3));
	expect_no_reports();
}

} // namespace
