/*
 * Checks axis-aligned boxes stored as a position and a size, so the far corner is their sum. The
 * tests cover overlap and containment between boxes, growth to take in more space, edge lookup,
 * and queries against planes and segments. Plain overlap counts touching faces, while the
 * classified overlap compares volumes, so the two can answer differently for one pair of boxes.
 * Results come as return values, in-place changes to the box, or output arguments.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/rect3.h"

namespace {

class Rect3Test : public EngineTest {};

// Shared by several tests and const, so tests that change a box work on a copy.
const Rect3 unit(Vector3(0, 0, 0), Vector3(1, 1, 1));

TEST_F(Rect3Test, TouchingBoxesIntersectWithAZeroThickOverlap) {
	// Both boxes have the face x = 1. The overlap has size 0 in x, hence volume 0, which the
	// classified test below reports as no intersection.
	Rect3 next(Vector3(1, 0, 0), Vector3(1, 1, 1));
	EXPECT_TRUE(unit.intersects(next));
	Rect3 overlap = unit.get_intersection_with(next);
	EXPECT_EQ(overlap, Rect3(Vector3(1, 0, 0), Vector3(0, 1, 1)));
	EXPECT_EQ(unit.get_intersection_type(next, 0), Rect3::INTERSECT_NONE);
	Rect3 apart(Vector3(1.5, 0, 0), Vector3(1, 1, 1));
	EXPECT_FALSE(unit.intersects(apart));
	EXPECT_EQ(unit.get_intersection_with(apart), Rect3());
}

TEST_F(Rect3Test, IntersectionTypesCompareWholeVolumes) {
	const Rect3 big(Vector3(0, 0, 0), Vector3(2, 2, 2));
	// Types follow from the overlap's volume. In the first row it equals b's volume, 1, so a
	// contains b. In the third it is 1·2·2 = 4 against 8 for each box, so they cross. The last row
	// has volumes of 27e9 and 13.5e9, beyond a 32-bit int.
	const struct {
		Rect3 a, b;
		int type;
	} cases[] = {
		{ big, Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)), Rect3::INTERSECT_CONTAINS },
		{ Rect3(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)), big, Rect3::INTERSECT_IS_CONTAINED },
		{ big, Rect3(Vector3(1, 0, 0), Vector3(2, 2, 2)), Rect3::INTERSECT_CROSS },
		{ big, Rect3(Vector3(5, 0, 0), Vector3(1, 1, 1)), Rect3::INTERSECT_NONE },
		// Volumes below one truncate to 0.
		{ Rect3(Vector3(), Vector3(0.5, 0.5, 0.5)), Rect3(Vector3(), Vector3(0.5, 0.5, 0.5)), Rect3::INTERSECT_NONE },
		// Volumes past the int range stay comparable.
		{ Rect3(Vector3(), Vector3(3000, 3000, 3000)), Rect3(Vector3(), Vector3(3000, 3000, 1500)), Rect3::INTERSECT_CONTAINS },
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.a.get_intersection_type(c.b, 0), c.type);
	EXPECT_TRUE(big.contains(cases[0].b));
	EXPECT_FALSE(cases[0].b.contains(big));
}

TEST_F(Rect3Test, GrowMergeExpand) {
	Rect3 r = unit;
	// Each side moves out by 0.5, so the position drops by 0.5 and the size grows by twice that,
	// to 2.
	r.grow_by(0.5);
	EXPECT_EQ(r, Rect3(Vector3(-0.5, -0.5, -0.5), Vector3(2, 2, 2)));
	r = unit;
	// The other box spans x -1..0, y 2..3 and z 0..1. The union also takes in the gap between y =
	// 1 and y = 2.
	r.merge_with(Rect3(Vector3(-1, 2, 0), Vector3(1, 1, 1)));
	EXPECT_EQ(r, Rect3(Vector3(-1, 0, 0), Vector3(2, 3, 1)));
	r = unit;
	// x stretches up to 3 and y down to -1, giving sizes 3 and 2. z = 0.5 is already inside, so
	// that size stays 1.
	r.expand_to(Vector3(3, -1, 0.5));
	EXPECT_EQ(r, Rect3(Vector3(0, -1, 0), Vector3(3, 2, 1)));
	EXPECT_TRUE(Rect3().is_empty_area());
	// The area of a box is its volume here: 1·2·3 = 6.
	EXPECT_FLOAT_EQ(Rect3(Vector3(), Vector3(1, 2, 3)).get_area(), 6);
}

TEST_F(Rect3Test, LongestAxisTiesKeepTheLowerAxis) {
	Rect3 r(Vector3(), Vector3(1, 3, 3));
	EXPECT_EQ(r.get_longest_axis_index(), 1);
	EXPECT_EQ(r.get_longest_axis(), Vector3(0, 1, 0));
	EXPECT_EQ(r.get_longest_axis_size(), 3);
	EXPECT_EQ(Rect3(Vector3(), Vector3(2, 2, 2)).get_longest_axis_index(), 0);
}

TEST_F(Rect3Test, EdgesFollowTheTable) {
	// Three different sizes make a mixed-up axis visible. The first four edges run round y = 0,
	// the next four round y = 2, and the last four join them. The order of the two ends is checked
	// as well.
	Rect3 r(Vector3(0, 0, 0), Vector3(1, 2, 3));
	const struct {
		Vector3 from, to;
	} edges[12] = {
		{ Vector3(1, 0, 0), Vector3(0, 0, 0) }, { Vector3(1, 0, 3), Vector3(1, 0, 0) },
		{ Vector3(0, 0, 3), Vector3(1, 0, 3) }, { Vector3(0, 0, 0), Vector3(0, 0, 3) },
		{ Vector3(0, 2, 0), Vector3(1, 2, 0) }, { Vector3(1, 2, 0), Vector3(1, 2, 3) },
		{ Vector3(1, 2, 3), Vector3(0, 2, 3) }, { Vector3(0, 2, 3), Vector3(0, 2, 0) },
		{ Vector3(0, 0, 3), Vector3(0, 2, 3) }, { Vector3(0, 0, 0), Vector3(0, 2, 0) },
		{ Vector3(1, 0, 0), Vector3(1, 2, 0) }, { Vector3(1, 0, 3), Vector3(1, 2, 3) },
	};
	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		r.get_edge(i, from, to);
		EXPECT_EQ(from, edges[i].from) << i;
		EXPECT_EQ(to, edges[i].to) << i;
	}
	// 12 is the first index past the table. The marker values show that a refused call writes
	// neither output.
	Vector3 from(7, 7, 7), to(8, 8, 8);
	r.get_edge(12, from, to);
	expect_single_report("types/math/rect3.cpp", "Index p_edge out of size (12).");
	EXPECT_EQ(from, Vector3(7, 7, 7));
	EXPECT_EQ(to, Vector3(8, 8, 8));
}

TEST_F(Rect3Test, ProjectionAndPlaneTests) {
	real_t lo, hi;
	// Projected on z, the corners fall at 0 or 3, which are the two ends of the range.
	Rect3(Vector3(), Vector3(1, 2, 3)).project_range(Vector3(0, 0, 1), lo, hi);
	EXPECT_EQ(lo, 0);
	EXPECT_EQ(hi, 3);
	EXPECT_TRUE(unit.intersects_plane(Plane(1, 0, 0, 0.5)));
	EXPECT_FALSE(unit.intersects_plane(Plane(1, 0, 0, 2)));
	EXPECT_TRUE(unit.intersects_plane(Plane(1, 0, 0, 0))); // face on the plane: those corners count as under
	Plane planes[2] = { Plane(1, 0, 0, 5), Plane(-1, 0, 0, 0.5) };
	// With no planes there is nothing to rule the box out. The two planes then ask for x < 5 and x
	// > -0.5, which the whole box meets.
	EXPECT_TRUE(unit.intersects_convex_poly(planes, 0));
	EXPECT_TRUE(unit.intersects_convex_poly(planes, 1));
	EXPECT_TRUE(unit.intersects_convex_poly(planes, 2));
	Plane all_over(-1, 0, 0, -2); // x < 2 for every corner
	EXPECT_FALSE(unit.intersects_convex_poly(&all_over, 1));
}

TEST_F(Rect3Test, SegmentClipping) {
	Vector3 clip, normal;
	// The segment enters through the face x = 0, and the normal points out of that face, against
	// the direction of travel.
	EXPECT_TRUE(unit.intersect_segment(Vector3(-1, 0.5, 0.5), Vector3(2, 0.5, 0.5), clip, normal));
	EXPECT_TRUE(vectors_near(clip, Vector3(0, 0.5, 0.5)));
	EXPECT_EQ(normal, Vector3(-1, 0, 0));

	EXPECT_TRUE(unit.intersect_segment(Vector3(0.5, 3, 0.5), Vector3(0.5, -3, 0.5), clip, normal));
	EXPECT_TRUE(vectors_near(clip, Vector3(0.5, 1, 0.5)));
	EXPECT_EQ(normal, Vector3(0, 1, 0));

	EXPECT_FALSE(unit.intersect_segment(Vector3(-1, 2, 0.5), Vector3(2, 2, 0.5), clip, normal));

	// A segment starting inside enters through no face, so the clip point is its start and the
	// normal is zero.
	EXPECT_TRUE(unit.intersect_segment(Vector3(0.5, 0.5, 0.5), Vector3(3, 0.5, 0.5), clip, normal));
	EXPECT_EQ(clip, Vector3(0.5, 0.5, 0.5));
	EXPECT_EQ(normal, Vector3());
}

} // namespace
