/*
 * Checks planes stored as a unit normal and a distance d, where a point p lies on the plane when
 * normal·p equals d and over it when the product is larger. The tests build planes from numbers,
 * from a point and a normal, or from three points, then query them with points, segments, rays,
 * lines and other planes. Answers come back as return values, while hit points come back through
 * output arguments, so several tests preload those with marker values. Expected values are exact
 * where the arithmetic is, and near otherwise.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/plane.h"

namespace {

class PlaneTest : public EngineTest {};

TEST_F(PlaneTest, ThreePointsWindingChoosesTheNormal) {
	// The triangle lies in z = 0, so its normal can only point along +z or -z, and the winding
	// argument alone decides which.
	Vector3 a(0, 0, 0), b(0, 1, 0), c(1, 0, 0);
	Plane ccw(a, b, c, COUNTERCLOCKWISE);
	EXPECT_TRUE(vectors_near(ccw.normal, Vector3(0, 0, -1)));
	EXPECT_EQ(ccw.d, 0);
	EXPECT_TRUE(vectors_near(Plane(a, b, c).normal, Vector3(0, 0, 1)));
	// The same triangle lifted to z = 2 keeps the normal (0, 0, 1), so d = normal·point = 2.
	Plane raised(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 2));
	EXPECT_NEAR(raised.d, 2, 1e-6);
	EXPECT_TRUE(Plane(a, a, c).normal.is_zero()); // degenerate
}

TEST_F(PlaneTest, PointQueries) {
	// This is the plane y = 5, so the point at y = 7 is 7 - 5 = 2 above it.
	Plane p(0, 1, 0, 5);
	EXPECT_FLOAT_EQ(p.distance_to_point(Vector3(0, 7, 0)), 2);
	EXPECT_TRUE(p.is_point_over(Vector3(0, 7, 0)));
	EXPECT_FALSE(p.is_point_over(Vector3(0, 5, 0))); // on the plane counts as under
	EXPECT_EQ(p.get_any_point(), Vector3(0, 5, 0));
	// In single precision 5.000005 is still distinct from 5, so the default tolerance accepts the
	// point and a tolerance of 0 refuses it.
	EXPECT_TRUE(p.has_point(Vector3(0, 5.000005, 0)));
	EXPECT_FALSE(p.has_point(Vector3(0, 5.000005, 0), 0));
	EXPECT_TRUE(Plane(Vector3(0, 2, 0), Vector3(0, 1, 0)).is_almost_like(Plane(Vector3(0, 1, 0), 2)));
	// Negating both the normal and d keeps the same set of points, since -y = -5 is still y = 5,
	// but swaps the over and under sides.
	Plane neg = -p;
	EXPECT_EQ(neg.normal, Vector3(0, -1, 0));
	EXPECT_EQ(neg.d, -5);
}

TEST_F(PlaneTest, NormalizeScalesOrZeroes) {
	// d must shrink with the normal or the plane would move: dividing by the length 2 turns 2y = 4
	// into y = 2.
	Plane p(0, 2, 0, 4);
	p.normalize();
	EXPECT_EQ(p.normal, Vector3(0, 1, 0));
	EXPECT_EQ(p.d, 2);
	Plane zero(0, 0, 0, 3);
	zero.normalize();
	EXPECT_TRUE(zero.normal.is_zero());
	EXPECT_EQ(zero.d, 0);
}

TEST_F(PlaneTest, AnyPerpendicularNormalIsUnitAndPerpendicular) {
	// The three axes are included because a perpendicular made by crossing with one fixed axis
	// collapses to zero for a normal along that axis.
	for (const Vector3 &n : { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0.6, 0.8, 0), Vector3(0, 0, 1) }) {
		Vector3 perp = Plane(n, 0).get_any_perpendicular_normal();
		EXPECT_NEAR(perp.length(), 1, 1e-6);
		EXPECT_NEAR(perp.dot(n), 0, 1e-6);
	}
}

TEST_F(PlaneTest, SegmentAndRayIntersections) {
	const Plane ground(0, 1, 0, 0);
	const struct {
		Vector3 from, to;
		int answer;
		Vector3 point;
	} segments[] = {
		{ Vector3(0, 1, 0), Vector3(0, -1, 0), Plane::INTERSECT_POINT, Vector3(0, 0, 0) },
		{ Vector3(2, 3, 0), Vector3(2, -1, 0), Plane::INTERSECT_POINT, Vector3(2, 0, 0) },
		{ Vector3(0, 2, 0), Vector3(0, 1, 0), Plane::INTERSECT_NONE, Vector3() },
		{ Vector3(0, 1, 0), Vector3(5, 1, 0), Plane::INTERSECT_NONE, Vector3() }, // parallel
	};
	for (const auto &s : segments) {
		// Reset for each row, so that a hit left by an earlier row can't be mistaken for output of
		// this one.
		Vector3 point(7, 7, 7);
		EXPECT_EQ(ground.get_intersection_with_segment(s.from, s.to, &point), s.answer);
		if (s.answer == Plane::INTERSECT_POINT)
			EXPECT_TRUE(vectors_near(point, s.point));
		else
			EXPECT_EQ(point, Vector3(7, 7, 7)); // untouched without a point
	}
	Vector3 hit;
	EXPECT_EQ(ground.get_intersection_with_ray(Vector3(1, 3, 0), Vector3(0, -1, 0), &hit), Plane::INTERSECT_POINT);
	EXPECT_TRUE(vectors_near(hit, Vector3(1, 0, 0)));
	// The same start pointing away from the plane misses it, because a ray extends only forwards.
	EXPECT_EQ(ground.get_intersection_with_ray(Vector3(1, 3, 0), Vector3(0, 1, 0), &hit), Plane::INTERSECT_NONE);
}

TEST_F(PlaneTest, LineIntersectionTellsCoplanarFromCrossing) {
	const Plane ground(0, 1, 0, 0);
	Vector3 out;
	// The second argument is a direction, not an end point. The start is on the plane and the
	// direction runs within it, so the start itself is the reported point.
	EXPECT_EQ(ground.get_intersection_with_rect(Vector3(1, 0, 0), Vector3(1, 0, 1), &out), Plane::INTERSECT_COPLANAR);
	EXPECT_EQ(out, Vector3(1, 0, 0));
	// The hit lies two units behind the start, at 2 + t = 0 with t = -2: unlike a ray, the line
	// runs both ways.
	EXPECT_EQ(ground.get_intersection_with_rect(Vector3(1, 2, 0), Vector3(0, 1, 0), &out), Plane::INTERSECT_POINT);
	EXPECT_TRUE(vectors_near(out, Vector3(1, 0, 0)));
	EXPECT_EQ(ground.get_intersection_with_rect(Vector3(1, 2, 0), Vector3(1, 0, 0), &out), Plane::INTERSECT_NONE);
}

TEST_F(PlaneTest, ThreePlanesMeetInOnePointUnlessTwoAreParallel) {
	Vector3 point(9, 9, 9);
	EXPECT_TRUE(Plane(1, 0, 0, 1).get_intersection_with_planes(Plane(0, 1, 0, 2), Plane(0, 0, 1, 3), &point));
	EXPECT_TRUE(vectors_near(point, Vector3(1, 2, 3)));
	point = Vector3(9, 9, 9);
	// The planes x = 1 and x = 2 share no point, so the answer is false and the marker value must
	// survive.
	EXPECT_FALSE(Plane(1, 0, 0, 1).get_intersection_with_planes(Plane(1, 0, 0, 2), Plane(0, 0, 1, 3), &point));
	EXPECT_EQ(point, Vector3(9, 9, 9));
}

TEST_F(PlaneTest, SegmentClippingToEachSide) {
	const Plane ground(0, 1, 0, 0);
	Vector3 a(0, 1, 0), b(0, -1, 0);
	// The end points are passed by reference and trimmed in place: here b moves up to the plane
	// and a stays.
	EXPECT_TRUE(ground.get_segment_over(a, b));
	EXPECT_EQ(a, Vector3(0, 1, 0));
	EXPECT_TRUE(vectors_near(b, Vector3()));

	// The previous call moved b, so both ends are restored before clipping to the other side.
	a = Vector3(0, 1, 0);
	b = Vector3(0, -1, 0);
	EXPECT_TRUE(ground.get_segment_under(a, b));
	EXPECT_TRUE(vectors_near(a, Vector3()));
	EXPECT_EQ(b, Vector3(0, -1, 0));

	// Wholly on one side: only the answer.
	Vector3 c(0, 2, 0), d(0, 3, 0);
	EXPECT_TRUE(ground.get_segment_over(c, d));
	EXPECT_FALSE(ground.get_segment_under(c, d));
	EXPECT_EQ(c, Vector3(0, 2, 0));
	EXPECT_EQ(d, Vector3(0, 3, 0));
}

} // namespace
