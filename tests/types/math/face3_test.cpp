/*
 * Pins down how a triangle behaves against planes, rays, segments, other triangles and boxes, and
 * which of its vertices it gives as support or as a projected range. Most tests build one face in
 * or parallel to the z = 0 plane, so the expected results can be worked out by hand. The splitting
 * tests share the plane y = 0. Input that must be refused is checked by its return value together
 * with the report it leaves.
 */
#include "engine_test.h"
#include "math_test_util.h"

#include "types/math/face3.h"

namespace {

class Face3Test : public EngineTest {};

const Plane ground(0, 1, 0, 0); // y = 0

TEST_F(Face3Test, SplitByPlaneGivesTheSpecifiedPieces) {
	// One vertex is above y = 0 and two are below. The sides from (0, 1, 0) to (-1, -1, 0) and (1,
	// -1, 0) cross the plane halfway, at x = -0.5 and x = 0.5. That leaves one triangle above and
	// a four-sided piece below, which comes back as two triangles.
	Face3 f(Vector3(0, 1, 0), Vector3(-1, -1, 0), Vector3(1, -1, 0));
	Face3 res[3];
	// Each flag starts as the opposite of its expected value, so an entry that the split does not
	// write fails the test.
	bool over[3] = { false, true, true };
	ASSERT_EQ(f.split_by_plane(ground, res, over), 3);
	const Vector3 left(-0.5, 0, 0), right(0.5, 0, 0);
	const struct {
		Vector3 a, b, c;
		bool over;
	} expected[3] = {
		{ Vector3(0, 1, 0), left, right, true },
		{ left, Vector3(-1, -1, 0), Vector3(1, -1, 0), false },
		{ Vector3(1, -1, 0), right, left, false },
	};
	// Vertices are compared by index, so the order of the pieces and the starting vertex of each
	// are fixed too, not just the shapes.
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(vectors_near(res[i].vertex[0], expected[i].a)) << i;
		EXPECT_TRUE(vectors_near(res[i].vertex[1], expected[i].b)) << i;
		EXPECT_TRUE(vectors_near(res[i].vertex[2], expected[i].c)) << i;
		EXPECT_EQ(over[i], expected[i].over) << i;
	}
	expect_no_reports();
}

TEST_F(Face3Test, SplitRefusesDegenerateInput) {
	// The points of the first face all lie on the line y = x, so it has no area to split. Each
	// refusal returns 0 pieces and leaves exactly the report listed here.
	const struct {
		Face3 face;
		const char *message;
	} cases[] = {
		{ Face3(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(2, 2, 0)), "Condition ' !has_area(_epsilon) ' failed. returned: 0" },
		{ Face3(), "Condition ' !has_area(_epsilon) ' failed. returned: 0" },
		// A vertex on the plane with the others on both sides fills both lists.
		{ Face3(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(1, -1, 0)), "Condition ' above_count>=4 && below_count>=4 ' failed. returned: 0" },
	};
	for (const auto &c : cases) {
		Face3 res[3];
		bool over[3];
		EXPECT_EQ(c.face.split_by_plane(ground, res, over), 0);
		expect_single_report("types/math/face3.cpp", c.message);
	}
}

TEST_F(Face3Test, SplitOfAFaceOnOneSide) {
	// The heights are 1, 2 and 1, all above the plane, so the face comes back as a single piece
	// flagged as over.
	Face3 above(Vector3(0, 1, 0), Vector3(1, 2, 0), Vector3(1, 1, 1));
	Face3 res[3];
	bool over[3];
	ASSERT_EQ(above.split_by_plane(ground, res, over), 1);
	EXPECT_TRUE(over[0]);
	EXPECT_EQ(res[0].vertex[0], above.vertex[0]);
}

TEST_F(Face3Test, RayAndSegmentHits) {
	// The face covers x + y <= 1 in the plane z = 0. The point (0.25, 0.25) sums to 0.5 and is
	// inside, while (0.9, 0.9) sums to 1.8 and is outside.
	Face3 f(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	Vector3 hit;
	EXPECT_TRUE(f.intersects_ray(Vector3(0.25, 0.25, 1), Vector3(0, 0, -1), &hit));
	EXPECT_TRUE(vectors_near(hit, Vector3(0.25, 0.25, 0)));
	// The hit point is an optional output: this call leaves it out.
	EXPECT_TRUE(f.intersects_ray(Vector3(0.25, 0.25, -1), Vector3(0, 0, 1))); // the back side hits too
	EXPECT_FALSE(f.intersects_ray(Vector3(0.25, 0.25, 1), Vector3(0, 0, 1))); // behind
	EXPECT_FALSE(f.intersects_ray(Vector3(0.25, 0.25, 1), Vector3(1, 0, 0))); // parallel
	EXPECT_FALSE(f.intersects_ray(Vector3(0.9, 0.9, 1), Vector3(0, 0, -1))); // outside
	EXPECT_TRUE(f.intersects_segment(Vector3(0.25, 0.25, 1), Vector3(0.25, 0.25, -1), &hit));
	EXPECT_FALSE(f.intersects_segment(Vector3(0.25, 0.25, 2), Vector3(0.25, 0.25, 1))); // stops short
}

TEST_F(Face3Test, SidesAndWinding) {
	Face3 f(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)); // clockwise seen from +z
	// The normal of f is +z, so the sign of z places each vertex. Heights 1, 2, 1 are over and -1,
	// -2, -1 under; -1, 2, 0 has both signs and spans; all zeros is coplanar, wherever the
	// triangle lies in x and y.
	const struct {
		Face3 other;
		Face3::Side side;
	} cases[] = {
		{ Face3(Vector3(0, 0, 1), Vector3(1, 0, 2), Vector3(0, 1, 1)), Face3::SIDE_OVER },
		{ Face3(Vector3(0, 0, -1), Vector3(1, 0, -2), Vector3(0, 1, -1)), Face3::SIDE_UNDER },
		{ Face3(Vector3(0, 0, -1), Vector3(1, 0, 2), Vector3(0, 1, 0)), Face3::SIDE_SPANNING },
		{ Face3(Vector3(5, 0, 0), Vector3(1, 7, 0), Vector3(0, 1, 0)), Face3::SIDE_COPLANAR },
	};
	// Over and under depend on the direction of this normal, so the test stops here if it is not
	// +z.
	ASSERT_TRUE(vectors_near(f.get_plane().normal, Vector3(0, 0, 1)));
	for (const auto &c : cases)
		EXPECT_EQ(f.get_side_of(c.other), c.side);
	EXPECT_TRUE(vectors_near(f.get_plane(COUNTERCLOCKWISE).normal, Vector3(0, 0, -1)));
	// These vertices run counterclockwise seen from +z but clockwise seen from the origin below
	// them, and the expected result agrees with the view from the origin. Swapping the last two
	// vertices reverses it.
	Face3 raised(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1));
	EXPECT_EQ(raised.get_clock_dir(), CLOCKWISE);
	EXPECT_EQ(Face3(raised.vertex[0], raised.vertex[2], raised.vertex[1]).get_clock_dir(), COUNTERCLOCKWISE);
}

TEST_F(Face3Test, AabbOverlapBySeparatingAxes) {
	Face3 f(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
	// The last box starts at (1.2, 1.2), which overlaps the face's bounds of 0 to 2 on both axes.
	// Its nearest corner sums to 2.4, beyond the slanted side x + y = 2, so only an axis across
	// that side separates the two.
	const struct {
		Rect3 box;
		bool hit;
	} cases[] = {
		{ Rect3(Vector3(0.2, 0.2, -0.5), Vector3(0.5, 0.5, 1)), true },
		{ Rect3(Vector3(0.2, 0.2, 0.5), Vector3(0.5, 0.5, 1)), false }, // above the plane
		{ Rect3(Vector3(3, 3, -0.5), Vector3(1, 1, 1)), false }, // beside the face's box
		{ Rect3(Vector3(1.2, 1.2, -0.5), Vector3(0.5, 0.5, 1)), false }, // past the hypotenuse only
	};
	for (const auto &c : cases)
		EXPECT_EQ(f.intersects_aabb(c.box), c.hit);
	EXPECT_TRUE(vectors_near(f.get_median_point(), Vector3(2.0 / 3, 2.0 / 3, 0)));
	EXPECT_EQ(f.get_aabb(), Rect3(Vector3(), Vector3(2, 2, 0)));
}

TEST_F(Face3Test, SupportPicksFaceEdgeOrVertex) {
	Face3 f(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)); // normal +z
	Matrix4 moved;
	moved.load_translate(0, 0, 5);
	Vector3 out[3];
	int count = 0;

	// The direction equals the normal, so all three vertices are equally far along it and come
	// back moved by 5 in z.
	f.get_support(Vector3(0, 0, 1), moved, out, &count, 3);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(out[2], Vector3(1, 0, 5));

	// The last argument limits the output: the same direction now gives one vertex instead of
	// three.
	f.get_support(Vector3(0, 0, 1), moved, out, &count, 1);
	EXPECT_EQ(count, 1);

	// Only (1, 0, 0) reaches x = 1; the other two vertices are at x = 0.
	f.get_support(Vector3(1, 0, 0), moved, out, &count, 3);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(out[0], Vector3(1, 0, 5));

	f.get_support(Vector3(0, -1, 0), moved, out, &count, 3); // the edge along x
	ASSERT_EQ(count, 2);
	EXPECT_EQ(out[0], Vector3(1, 0, 5));
	EXPECT_EQ(out[1], Vector3(0, 0, 5));

	// With no room for output the count is not touched. Starting from 7 tells an untouched count
	// from one set to 0.
	count = 7;
	f.get_support(Vector3(0, -1, 0), moved, out, &count, 0);
	EXPECT_EQ(count, 7);
}

TEST_F(Face3Test, ProjectRangeUsesTheTransform) {
	Face3 f(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
	Matrix4 m;
	m.load_translate(10, 0, 0);
	real_t lo, hi;
	// The vertices have x of 0, 1 and 0, which the translation turns into 10, 11 and 10.
	f.project_range(Vector3(1, 0, 0), m, lo, hi);
	EXPECT_EQ(lo, 10);
	EXPECT_EQ(hi, 11);
}

} // namespace
