/*
 * Checks a path of straight segments sampled by distance, where a parameter from 0 to 1 stands for
 * a share of the total length. Adding, changing or resizing points must be reflected in the
 * length, and so in the next sample. The tests also pin the results for empty paths, zero-length
 * paths and coinciding points, where dividing by a length would fail. Bad indexes and parameters
 * are reported and give a zero vector.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/spline.h"

namespace {

class SplineTest : public EngineTest {};

void add_points(Spline &p_spline, std::initializer_list<Vector3> p_points) {
	for (const Vector3 &p : p_points)
		p_spline.add_point(p);
}

TEST_F(SplineTest, SamplesByDistanceAlongThePolyline) {
	Spline s;
	// The segments are 1 and 3 long, 4 in total. t = 0.5 is therefore distance 2, one unit up the
	// second segment, and not the middle point at t = 0.25.
	add_points(s, { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 3, 0) });
	EXPECT_FLOAT_EQ(s.get_length(), 4);
	const struct {
		real_t t;
		Vector3 point;
	} samples[] = {
		{ 0, Vector3(0, 0, 0) },
		{ 0.125, Vector3(0.5, 0, 0) },
		{ 0.25, Vector3(1, 0, 0) }, // exactly a stored position
		{ 0.5, Vector3(1, 1, 0) },
		{ 1, Vector3(1, 3, 0) },
	};
	for (const auto &sample : samples)
		EXPECT_TRUE(vectors_near(s.interpolate(sample.t), sample.point)) << sample.t;
	expect_no_reports();
}

TEST_F(SplineTest, LengthFollowsEveryChange) {
	Spline s;
	EXPECT_EQ(s.get_point_count(), 0);
	EXPECT_EQ(s.get_length(), 0);
	EXPECT_EQ(s.add_point(Vector3(0, 0, 0)), 0);
	// add_point() returns the new point's index. The step (3, 4, 0) has length 5.
	EXPECT_EQ(s.add_point(Vector3(3, 4, 0)), 1);
	EXPECT_FLOAT_EQ(s.get_length(), 5);
	EXPECT_TRUE(vectors_near(s.interpolate(0.5), Vector3(1.5, 2, 0)));
	s.add_point(Vector3(3, 4, 5));
	EXPECT_FLOAT_EQ(s.get_length(), 10);
	// Moving the last point to z = 1 shortens its segment from 5 to 1, so the total falls from 10
	// to 6.
	s.set_point(2, Vector3(3, 4, 1));
	EXPECT_FLOAT_EQ(s.get_length(), 6);
	s.set_point_count(3);
	// Growing from 3 to 5 points fills the new places with zero vectors.
	s.set_point_count(5);
	EXPECT_EQ(s.get_point(4), Vector3());
	s.set_point_count(0);
	EXPECT_EQ(s.get_length(), 0);
	EXPECT_EQ(s.interpolate(0.5), Vector3());
}

TEST_F(SplineTest, BadIndexesAndParametersAreReported) {
	Spline s;
	add_points(s, { Vector3(1, 1, 1), Vector3(2, 2, 2) });
	// These are the nearest indexes outside the valid 0..1, one on each side.
	for (int index : { -1, 2 }) {
		EXPECT_EQ(s.get_point(index), Vector3());
		expect_single_report("types/math/spline.cpp", "Index p_idx out of size (points.size()).");
		s.set_point(index, Vector3(9, 9, 9));
		expect_single_report("types/math/spline.cpp", "Index p_idx out of size (points.size()).");
	}
	EXPECT_EQ(s.get_point(1), Vector3(2, 2, 2));
	for (real_t t : { -0.1f, 1.5f }) {
		EXPECT_EQ(s.interpolate(t), Vector3());
		expect_single_report("types/math/spline.cpp", "Condition ' p_t < 0 || p_t > 1 ' failed. returned: Vector3()");
	}
}

TEST_F(SplineTest, ZeroLengthPathsStayAtTheFirstPoint) {
	Spline single;
	single.add_point(Vector3(1, 2, 3));
	EXPECT_EQ(single.interpolate(0.5), Vector3(1, 2, 3));

	Spline same;
	// Every distance is 0, so a share of the length would be 0 / 0. The first point is returned
	// instead.
	add_points(same, { Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3) });
	EXPECT_EQ(same.get_length(), 0);
	for (real_t t : { 0.0f, 0.3f, 1.0f })
		EXPECT_EQ(same.interpolate(t), Vector3(1, 2, 3));

	// Coinciding points inside a longer path.
	Spline repeated;
	add_points(repeated, { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0) });
	// The path is 2 long, so x = 2t even across the zero-length middle segment, which sits exactly
	// at t = 0.5.
	for (real_t t : { 0.25f, 0.5f, 0.75f, 0.999f }) {
		Vector3 p = repeated.interpolate(t);
		EXPECT_NEAR(p.x, 2 * t, 1e-5) << t;
	}
	expect_no_reports();
}

TEST_F(SplineTest, RoundingNeverRunsPastTheLastSegment) {
	// Three equal steps: the summed thirds end at 0.99999994, not 1, so that
	// parameter lands on the last stored position.
	Spline s;
	add_points(s, { Vector3(0, 0, 0), Vector3(0.1, 0, 0), Vector3(0.1, 0.1, 0), Vector3(0.1, 0.1, 0.1) });
	// The parameter is the largest float below 1. It is valid input, so it must give the end point
	// and not look for a fourth segment.
	EXPECT_TRUE(vectors_near(s.interpolate(0.99999994f), Vector3(0.1, 0.1, 0.1)));
	expect_no_reports();
}

} // namespace
