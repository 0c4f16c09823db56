/*
 * Clips polygons against planes, keeping the part under each plane, and checks the limit of 128
 * points. A test loads points in order, calls clip() once or more, and reads the result back
 * through the point count and indexed access. Each clip works on the result of the one before, so
 * a new case must start from a cleared clipper. Overflow and bad indexes are expected to produce a
 * report and leave a usable polygon.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/polygon_clipper.h"

#include <cmath>
#include <vector>

namespace {

class PolygonClipperTest : public EngineTest {
protected:
	PolygonClipper clipper;

	// Clearing first drops points left by an earlier case, which would otherwise become part of
	// the new outline.
	void set_polygon(const std::vector<Vector3> &p_points) {
		clipper.clear();
		for (const Vector3 &p : p_points)
			clipper.add_point(p);
	}

	std::vector<Vector3> polygon() const {
		std::vector<Vector3> out;
		for (int i = 0; i < clipper.get_point_count(); i++)
			out.push_back(clipper.get_point(i));
		return out;
	}
};

const std::vector<Vector3> square = { Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0), Vector3(0, 2, 0) };

TEST_F(PolygonClipperTest, KeepsThePartUnderThePlane) {
	set_polygon(square);
	clipper.clip(Plane(1, 0, 0, 1)); // keeps x < 1
	std::vector<Vector3> expected = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 2, 0), Vector3(0, 2, 0) };
	std::vector<Vector3> got = polygon();
	// The loop below indexes both lists by got.size(), so a size mismatch has to end the test
	// here.
	ASSERT_EQ(got.size(), expected.size());
	for (size_t i = 0; i < got.size(); i++)
		EXPECT_TRUE(vectors_near(got[i], expected[i])) << i;
	expect_no_reports();
}

TEST_F(PolygonClipperTest, WholeSidesAndPointsOnThePlane) {
	// In the last row x + y = 2 passes through (2, 0) and (0, 2). Only (2, 2), with sum 4, is
	// over, so three corners remain and no crossing points are added.
	const struct {
		Plane plane;
		int points;
	} cases[] = {
		{ Plane(1, 0, 0, -1), 0 }, // wholly over: removed
		{ Plane(1, 0, 0, 5), 4 }, // wholly under: unchanged
		{ Plane(0, 0, 1, 0), 4 }, // lying in the plane: unchanged
		{ Plane(1, 0, 0, 2), 4 }, // an edge on the plane, the rest under
		{ Plane(1, 0, 0, 0), 0 }, // an edge on the plane, the rest over
		{ Plane(1, 1, 0, 2), 3 }, // through two corners: on-plane points are kept as they are
	};
	for (const auto &c : cases) {
		set_polygon(square);
		clipper.clip(c.plane);
		EXPECT_EQ(clipper.get_point_count(), c.points) << c.plane.d;
	}
	expect_no_reports();
}

TEST_F(PolygonClipperTest, RefusesPointsPastTheCapacity) {
	// Each x equals its index, so the checks below can tell whether the refused point overwrote
	// the last slot.
	for (int i = 0; i < 128; i++)
		clipper.add_point(Vector3(i, 0, 0));
	expect_no_reports();
	clipper.add_point(Vector3(1000, 0, 0));
	expect_single_report("types/math/polygon_clipper.cpp", "Condition ' polygon_len>=polygon_max ' failed.");
	EXPECT_EQ(clipper.get_point_count(), 128);
	EXPECT_EQ(clipper.get_point(127), Vector3(127, 0, 0));
	// With 128 points the last valid index is 127. Reading 128 reports and gives a zero vector.
	EXPECT_EQ(clipper.get_point(128), Vector3());
	expect_single_report("types/math/polygon_clipper.cpp", "Index p_which out of size (polygon_len).");
}

TEST_F(PolygonClipperTest, ClipThatWouldOutgrowTheBuffersStopsAtTheLimit) {
	// A full 128-gon losing one corner gains two crossing points: 129.
	std::vector<Vector3> circle;
	for (int i = 0; i < 128; i++) {
		double a = 2 * Math_PI * i / 128;
		circle.push_back(Vector3(cos(a), sin(a), 0));
	}
	set_polygon(circle);
	// Only corner 0, at x = 1, is cut: its neighbours are at cos(2π/128) ≈ 0.9988, under 0.9999.
	clipper.clip(Plane(1, 0, 0, 0.9999));
	expect_single_report("types/math/polygon_clipper.cpp", "Condition ' polygon_len>=polygon_max ' failed.");
	EXPECT_EQ(clipper.get_point_count(), 128);
	for (const Vector3 &p : polygon())
		EXPECT_LE(p.x, 0.99991f);

	// A saw-tooth (not convex) cut across every tooth.
	std::vector<Vector3> saw;
	for (int i = 0; i < 126; i++)
		saw.push_back(Vector3(i, (i % 2) ? 2 : 0, 0));
	saw.push_back(Vector3(125, -1, 0));
	saw.push_back(Vector3(0, -1, 0));
	set_polygon(saw);
	// The 63 teeth at y = 2 go, leaving 63 low points, 2 base points and 126 crossings. That makes
	// 191, well past 128, yet one report is expected.
	clipper.clip(Plane(0, 1, 0, 1));
	expect_single_report("types/math/polygon_clipper.cpp", "Condition ' polygon_len>=polygon_max ' failed.");
	EXPECT_EQ(clipper.get_point_count(), 128);
}

TEST_F(PolygonClipperTest, RepeatedClipsAlternateBuffers) {
	set_polygon(square);
	// The 2×2 square shrinks to 1×2, then 1×1, then 0.5×1, with four corners after each clip.
	clipper.clip(Plane(1, 0, 0, 1));
	clipper.clip(Plane(0, 1, 0, 1));
	clipper.clip(Plane(-1, 0, 0, -0.5)); // keeps x > 0.5
	std::vector<Vector3> got = polygon();
	ASSERT_EQ(got.size(), 4u);
	for (const Vector3 &p : got) {
		EXPECT_GE(p.x, 0.5f - 1e-6f);
		EXPECT_LE(p.x, 1 + 1e-6f);
		EXPECT_LE(p.y, 1 + 1e-6f);
	}
	// The copy is taken after several clips and must keep its count and points once the source is
	// cleared.
	PolygonClipper copy = clipper;
	clipper.clear();
	EXPECT_EQ(copy.get_point_count(), 4);
	EXPECT_TRUE(vectors_near(copy.get_point(0), got[0]));
}

} // namespace
