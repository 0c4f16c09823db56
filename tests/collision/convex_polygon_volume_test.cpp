/*
 * Builds convex solids from box extents, plane sets, prism sizes, triangle lists and creation
 * parameters, and checks the vertices, edges and faces that result. Further tests query those
 * solids for supports, segment hits, bounding boxes and repeated axes, or change them through
 * setters and properties and check that derived values follow. Small local helpers make the input
 * shapes and compare results without relying on how a build numbers its vertices. Refused input is
 * checked through the exact report it leaves. Those reports are consumed as they are matched, so
 * each must be expected before the next bad call.
 */
#include "collision/physics_test_fixture.h"

#include "collision/face_set.h"
#include "collision/convex_polygon_volume.h"
#include "types/dvector_lock.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

class ConvexPolygonVolumeTest : public PhysicsTest {};

// Reports are matched by source file as well as by text. Index and property checks come from the
// first file, build limits from the second.
const char *const CONVEX_FILE = "collision/convex_polygon_volume.cpp";
const char *const BUILDERS = "collision/convex_polygon_builders.cpp";

// The twelve triangles of the box ±1 on every axis, wound clockwise seen
// from outside as the engine's faces are.
std::vector<Face3> cube_triangles() {
	std::vector<Face3> faces;
	for (int axis = 0; axis < 3; axis++)
		for (float sign : { -1.0f, 1.0f }) {
			// n is the outward normal of one side, u and v span it. The pointer arrays below let
			// the axis number pick a component.
			Vector3 n, u, v;
			float *c[3] = { &n.x, &n.y, &n.z };
			*c[axis] = sign;
			float *cu[3] = { &u.x, &u.y, &u.z };
			float *cv[3] = { &v.x, &v.y, &v.z };
			*cu[(axis + 1) % 3] = 1;
			*cv[(axis + 2) % 3] = 1;
			// Keeps u × v equal to n on both sides of an axis. For axis 0 and +1, y × z = +x; for
			// -1 the swap gives z × y = -x.
			if (sign < 0)
				std::swap(u, v);
			Vector3 p[4] = { n - u - v, n + u - v, n + u + v, n - u + v };
			// (c2 − c0) × (c1 − c0) must point along n.
			faces.push_back(Face3(p[0], p[2], p[1]));
			// Runs along the diagonal from p[2] to p[0], while the first triangle runs from p[0]
			// to p[2]. The closed test needs every shared edge used once in each direction.
			faces.push_back(Face3(p[0], p[3], p[2]));
		}
	return faces;
}

// The order of vertices depends on how a volume was built, so two volumes can only be compared
// after sorting, here by x, then y, then z.
std::vector<Vector3> sorted_vertices(const ConvexPolygonVolume &p_volume) {
	std::vector<Vector3> v;
	for (int i = 0; i < p_volume.get_vertex_count(); i++)
		v.push_back(p_volume.get_vertex(i));
	std::sort(v.begin(), v.end(), [](const Vector3 &a, const Vector3 &b) {
		return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
	});
	return v;
}

// Each face's corners lie on its plane and wind clockwise seen from
// outside: (c − a) × (b − a) points along the outward normal.
void expect_faces_wound_outwards(const ConvexPolygonVolume &p_volume) {
	// Winding is checked on the first three corners of a face. The inner loop then tests every
	// vertex of the volume against the plane, so it proves convexity too, with 0.0001 allowed for
	// rounding.
	for (int f = 0; f < p_volume.get_face_count(); f++) {
		Plane plane = p_volume.get_face_plane(f);
		ASSERT_GE(p_volume.get_face_index_count(f), 3);
		Vector3 a = p_volume.get_vertex(p_volume.get_face_index(f, 0));
		Vector3 b = p_volume.get_vertex(p_volume.get_face_index(f, 1));
		Vector3 c = p_volume.get_vertex(p_volume.get_face_index(f, 2));
		EXPECT_GT((c - a).cross(b - a).dot(plane.normal), 0) << "face " << f;
		for (int v = 0; v < p_volume.get_vertex_count(); v++)
			EXPECT_LE(plane.distance_to_point(p_volume.get_vertex(v)), 0.0001) << "face " << f << " vertex " << v;
	}
}

// The extents (1, 2, 3) are half sizes for y, x and z in that order, so the box spans ±2 on x, ±1
// on y and ±3 on z.
TEST_F(ConvexPolygonVolumeTest, BoxExtentsGiveHalfSizesOnYThenXThenZ) {
	ConvexPolygonVolume box(Vector3(1, 2, 3));
	ASSERT_TRUE(box.is_valid());
	EXPECT_EQ(box.get_vertex_count(), 8);
	EXPECT_EQ(box.get_edge_count(), 12);
	ASSERT_EQ(box.get_face_count(), 6);
	for (int f = 0; f < 6; f++)
		EXPECT_EQ(box.get_face_index_count(f), 4);
	Rect3 aabb = box.compute_AABB(Matrix4());
	EXPECT_VEC_NEAR(aabb.pos, -2, -1, -3, 1e-5);
	EXPECT_VEC_NEAR(aabb.size, 4, 2, 6, 1e-5);
	expect_faces_wound_outwards(box);
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, PlaneSetsGiveTheirPolyhedra) {
	// Makes (k, k, k) a unit normal. With k as the distance too, the plane is x + y + z = 1 and
	// meets the axes at 1.
	const float k = 1 / sqrtf(3);
	const Plane tetrahedron[4] = {
		Plane(Vector3(0, -1, 0), 0), Plane(Vector3(-1, 0, 0), 0), Plane(Vector3(0, 0, -1), 0), Plane(Vector3(k, k, k), k)
	};
	// The last plane cuts nothing off: the box corners reach at most 0.6 + 0.8 = 1.4 along its
	// normal, well short of 5. It must leave no face, edge or vertex behind.
	const Plane box_and_outside_plane[7] = {
		Plane(Vector3(0, 1, 0), 1), Plane(Vector3(0, -1, 0), 1), Plane(Vector3(1, 0, 0), 1), Plane(Vector3(-1, 0, 0), 1),
		Plane(Vector3(0, 0, 1), 1), Plane(Vector3(0, 0, -1), 1), Plane(Vector3(0.6f, 0.8f, 0), 5)
	};
	ConvexPolygonVolume tetra(tetrahedron, 4);
	// Three sides and two caps: 2 × 3 vertices, 3 × 3 edges and 5 faces.
	ConvexPolygonVolume prism(3, 1, 0.5f);
	ConvexPolygonVolume redundant(box_and_outside_plane, 7);
	const struct {
		const ConvexPolygonVolume *volume;
		// 0 leaves out the corner check, as the prism mixes triangular caps with four-cornered
		// sides.
		int vertices, edges, faces, corners_per_side;
	} cases[] = {
		{ &tetra, 4, 6, 4, 3 },
		{ &prism, 6, 9, 5, 0 },
		{ &redundant, 8, 12, 6, 4 },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.volume->get_vertex_count(), c.vertices);
		EXPECT_EQ(c.volume->get_edge_count(), c.edges);
		EXPECT_EQ(c.volume->get_face_count(), c.faces);
		for (int f = 0; c.corners_per_side && f < c.volume->get_face_count(); f++)
			EXPECT_EQ(c.volume->get_face_index_count(f), c.corners_per_side);
		expect_faces_wound_outwards(*c.volume);
	}
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, ClosedCubeTrianglesEqualTheBoxAndAnOpenSetIsClosedByTheHull) {
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	std::vector<Face3> triangles = cube_triangles();
	// Closed, convex input can be taken as it is, and the triangles of one side have to merge: 12
	// triangles become 6 faces, and the 6 diagonals are not counted as edges.
	ASSERT_TRUE(ConvexPolygonVolume::is_geometry_convex(faces_of(triangles)));
	ASSERT_TRUE(ConvexPolygonVolume::is_geometry_closed(faces_of(triangles)));
	ConvexPolygonVolume from_closed(faces_of(triangles));
	// Leaves the three edges of the removed triangle without a partner, so the set is open. Its
	// corners still occur in other triangles, so the hull of the rest is the same cube.
	triangles.pop_back();
	ASSERT_FALSE(ConvexPolygonVolume::is_geometry_closed(faces_of(triangles)));
	ConvexPolygonVolume from_hull(faces_of(triangles));
	for (const ConvexPolygonVolume *v : { &from_closed, &from_hull }) {
		EXPECT_EQ(v->get_vertex_count(), 8);
		EXPECT_EQ(v->get_edge_count(), 12);
		EXPECT_EQ(v->get_face_count(), 6);
		std::vector<Vector3> got = sorted_vertices(*v), want = sorted_vertices(box);
		ASSERT_EQ(got.size(), want.size());
		// Snapping moves a negative coordinate up by a grid step: -1 becomes -0.9999.
		for (size_t i = 0; i < got.size(); i++)
			EXPECT_VEC_NEAR(got[i], want[i].x < 0 ? -0.9999f : 1, want[i].y < 0 ? -0.9999f : 1, want[i].z < 0 ? -0.9999f : 1, 1e-6);
		expect_faces_wound_outwards(*v);
	}
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, FaceCornersSnapToATenThousandthGridTowardsZeroForNegatives) {
	const struct {
		// Matches adding half a step of 0.0001 and cutting towards zero: 0.00006 becomes 0.00011
		// and then 0.0001, while -0.00007 becomes -0.00002 and then 0 instead of -0.0001.
		float coordinate, snapped;
	} cases[] = { { 0.00004f, 0 }, { 0.00001f, 0 }, { 0.00006f, 0.0001f }, { -0.00007f, 0 } };
	for (const auto &c : cases) {
		Vector3 apex(c.coordinate, c.coordinate, c.coordinate);
		Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
		ConvexPolygonVolume tetra(faces_of({ Face3(apex, x, y), Face3(apex, y, z), Face3(apex, z, x), Face3(x, z, y) }));
		ASSERT_EQ(tetra.get_vertex_count(), 4) << c.coordinate;
		// The other three corners lie at distance 1 from the origin, so the nearest vertex is the
		// apex, whatever index the build gave it.
		Vector3 nearest = tetra.get_vertex(0);
		for (int i = 1; i < 4; i++)
			if (tetra.get_vertex(i).length() < nearest.length())
				nearest = tetra.get_vertex(i);
		EXPECT_VEC_NEAR(nearest, c.snapped, c.snapped, c.snapped, 2e-6) << c.coordinate;
	}
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, AnEdgeRunningTheSameWayInTwoFacesIsNotClosed) {
	Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
	// Both faces run from a to b, so that edge has no opposite partner. In the next pair the
	// second face runs every edge of the first backwards, which counts as closed although it
	// encloses no volume.
	EXPECT_FALSE(ConvexPolygonVolume::is_geometry_closed(faces_of({ Face3(a, b, c), Face3(a, b, d) })));
	EXPECT_TRUE(ConvexPolygonVolume::is_geometry_closed(faces_of({ Face3(a, b, c), Face3(b, a, c) })));
	// With no faces there is no edge or corner to break either rule, so an empty set passes both.
	EXPECT_TRUE(ConvexPolygonVolume::is_geometry_closed(DVector<Face3>()));
	EXPECT_TRUE(ConvexPolygonVolume::is_geometry_convex(DVector<Face3>()));
}

TEST_F(ConvexPolygonVolumeTest, BuildsPastTheirCapsAreRefusedEmpty) {
	std::vector<Plane> planes;
	// The <= adds one plane more than the limit allows. The planes are parallel and enclose
	// nothing, but the report shows that the count was what refused them.
	for (int i = 0; i <= ConvexPolygonVolume::MAX_BUILD_PLANES; i++)
		planes.push_back(Plane(Vector3(0, 1, 0), 1 + i));
	ConvexPolygonVolume too_many_planes(planes.data(), planes.size());
	EXPECT_FALSE(too_many_planes.is_valid());
	expect_single_report(BUILDERS, "Condition ' p_count>MAX_BUILD_PLANES ' failed.");

	// The prism builder runs into the same plane limit, as the identical report shows.
	ConvexPolygonVolume too_many_sides(300, 1, 1);
	EXPECT_EQ(too_many_sides.get_vertex_count(), 0);
	expect_single_report(BUILDERS, "Condition ' p_count>MAX_BUILD_PLANES ' failed.");

	// 129 distinct points on a spiral: not closed, so the hull is asked.
	std::vector<Face3> faces;
	// 43 faces of three points each make the 129. The points of a face lie on one line at radius
	// 1, 2 and 3, and each face has its own height, so no two points coincide.
	for (int i = 0; i < 43; i++) {
		float t = i * 0.1f;
		faces.push_back(Face3(Vector3(cosf(t), t, sinf(t)), Vector3(cosf(t) * 2, t, sinf(t) * 2), Vector3(cosf(t) * 3, t, sinf(t) * 3)));
	}
	ConvexPolygonVolume too_many_points(faces_of(faces));
	EXPECT_FALSE(too_many_points.is_valid());
	expect_single_report(BUILDERS, "Condition ' points.size()>=MAX_HULL_POINTS ' failed.");
}

// Holds as many points as a support query may return, so the default p_max in support() always
// fits. The count starts at 0 and is filled in by the query.
struct SupportResult {
	Vector3 points[Volume::MAX_SUPPORTS];
	int count = 0;
};

SupportResult support(const Volume &p_volume, const Vector3 &p_axis, const Matrix4 &p_transform = Matrix4(), int p_max = Volume::MAX_SUPPORTS) {
	SupportResult r;
	p_volume.get_support(p_axis, p_transform, r.points, r.count, p_max);
	return r;
}

// The axis is tilted step by step away from the top face's normal. The result shrinks from four
// points to two and then to one as fewer corners can count as equally far.
TEST_F(ConvexPolygonVolumeTest, SupportIsAFaceAnEdgeOrAVertexByHowSquarelyTheAxisMeetsThem) {
	ConvexPolygonVolume box(Vector3(1, 2, 3)); // x ±2, y ±1, z ±3
	const float deg = Math_PI / 180;

	// 5 degrees off the normal still counts as meeting the face squarely, so all four top corners
	// come back, although those at x = 2 reach a little further.
	SupportResult face = support(box, Vector3(sinf(5 * deg), cosf(5 * deg), 0));
	ASSERT_EQ(face.count, 4);
	for (int i = 0; i < 4; i++)
		EXPECT_FLOAT_EQ(face.points[i].y, 1);

	// At 15 degrees the face is given up, and the farthest edge is the one along z at x = 2, y =
	// 1. Its ends may come in either order, so only their distance of 6 is checked.
	SupportResult edge = support(box, Vector3(sinf(15 * deg), cosf(15 * deg), 0));
	ASSERT_EQ(edge.count, 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_FLOAT_EQ(edge.points[i].x, 2);
		EXPECT_FLOAT_EQ(edge.points[i].y, 1);
	}
	EXPECT_FLOAT_EQ(fabsf(edge.points[0].z - edge.points[1].z), 6);

	SupportResult diagonal = support(box, Vector3(1, 1, 0).normalize());
	ASSERT_EQ(diagonal.count, 2);
	// The two points have to come in the edge's own order, v1 before v2. The edges are searched
	// because the number of the one found is not known.
	bool first_end_first = false;
	for (int e = 0; e < box.get_edge_count(); e++)
		if (box.get_vertex(box.get_edge_v1(e)) == diagonal.points[0] && box.get_vertex(box.get_edge_v2(e)) == diagonal.points[1])
			first_end_first = true;
	EXPECT_TRUE(first_end_first);

	SupportResult corner = support(box, Vector3(1, 1, 1).normalize());
	ASSERT_EQ(corner.count, 1);
	EXPECT_VEC_NEAR(corner.points[0], 2, 1, 3, 1e-6);

	// The axis meets the top face squarely, but with room for one point a single vertex is
	// returned, moved by the transform like any other support.
	SupportResult single = support(box, Vector3(0, 1, 0), translated(10, 0, 0), 1);
	ASSERT_EQ(single.count, 1);
	// Finds the first top vertex. The loop ends because a box with half height 1 has vertices at
	// exactly y = 1.
	int lowest_top = 0;
	while (box.get_vertex(lowest_top).y != 1)
		lowest_top++;
	EXPECT_EQ(single.points[0], box.get_vertex(lowest_top) + Vector3(10, 0, 0)); // a tie keeps the lowest index
	// With room for no points the query must write none and report nothing.
	SupportResult none = support(box, Vector3(0, 1, 0), Matrix4(), 0);
	EXPECT_EQ(none.count, 0);
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, MovedVerticesChangeTheFacePlane) {
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	int top = -1;
	// Finds the top face by its normal, since the numbering of faces is not something to rely on.
	for (int f = 0; f < box.get_face_count(); f++)
		if (box.get_face_plane(f).normal.y > 0.9f)
			top = f;
	ASSERT_NE(top, -1);
	for (int i = 0; i < box.get_face_index_count(top); i++) {
		int v = box.get_face_index(top, i);
		Vector3 p = box.get_vertex(v);
		// The corners move one at a time, so the face is tilted in between. The plane is read
		// again only when all four are at y = 2.
		box.set_vertex(v, Vector3(p.x, 2, p.z));
	}
	Plane moved = box.get_face_plane(top);
	EXPECT_VEC_NEAR(moved.normal, 0, 1, 0, 1e-6);
	EXPECT_NEAR(moved.d, 2, 1e-6);
	// The height now runs from -1 to 2, which puts the centre at 0.5, and the transform adds 10.
	EXPECT_VEC_NEAR(box.get_center(translated(0, 10, 0)), 0, 10.5f, 0, 1e-6);
	expect_no_reports();
}

// A face normal or edge direction that repeats an earlier one up to its
// sign is skipped by axis searches, so only exact repeats may be marked,
// and a moved corner must unmark the faces and edges it turns.
TEST_F(ConvexPolygonVolumeTest, OnlyExactlyParallelFacesAndEdgesRepeatAnAxis) {
	// Counts the entries that do not repeat an earlier one, which is the number of axes a search
	// has to try. The member pointer lets faces and edges share the loop.
	auto distinct = [](const ConvexPolygonVolume &p_volume, int p_count, bool (ConvexPolygonVolume::*p_repeats)(int) const) {
		int count = 0;
		for (int i = 0; i < p_count; i++)
			count += !(p_volume.*p_repeats)(i);
		return count;
	};
	// Opposite sides of the box pair up, leaving 3 face axes, and its 12 edges run in 3
	// directions. The prism has one axis for its caps and three for its sides, and four edge
	// directions.
	ConvexPolygonVolume box(Vector3(1, 2, 3)), prism(3, 1, 1);
	ConvexPolygonVolume bent(Vector3(1, 1, 1));
	// Asking first gives the volume a chance to keep its marks, so the later count of 6 fails if
	// the move does not refresh them.
	EXPECT_EQ(distinct(bent, bent.get_face_count(), &ConvexPolygonVolume::face_repeats_axis), 3); // read before the move
	// Pushes one corner outwards along its diagonal. This turns the three faces and three edges
	// that meet there, while the three opposite faces and the other nine edges keep their
	// directions.
	bent.set_vertex(0, bent.get_vertex(0) * 1.25f);
	const struct {
		const ConvexPolygonVolume *volume;
		int face_axes, edge_axes;
	} cases[] = {
		{ &box, 3, 3 },
		{ &prism, 4, 4 }, // caps share an axis; the three upright edges share one
		{ &bent, 6, 6 }, // three turned faces and edges, one of each other axis
	};
	for (const auto &c : cases) {
		// The pointer difference is the index of the case, for the failure message.
		EXPECT_EQ(distinct(*c.volume, c.volume->get_face_count(), &ConvexPolygonVolume::face_repeats_axis), c.face_axes) << "case " << (&c - cases);
		EXPECT_EQ(distinct(*c.volume, c.volume->get_edge_count(), &ConvexPolygonVolume::edge_repeats_axis), c.edge_axes) << "case " << (&c - cases);
		// The first face and edge have nothing before them to repeat, so they can never be marked.
		EXPECT_FALSE(c.volume->face_repeats_axis(0));
		EXPECT_FALSE(c.volume->edge_repeats_axis(0));
	}
	expect_no_reports();
}

// Users keep what they worked out from a volume while its change count
// stands still: every way of changing the arrays must move it, also a
// setting that stores the value already there, and no read may.
TEST_F(ConvexPolygonVolumeTest, EverySetterMovesTheChangeCount) {
	struct Case {
		const char *setter;
		std::function<void(ConvexPolygonVolume &)> change;
	};
	// Wraps two vertex numbers as the integer array that an edge property takes.
	auto pair = [](int p_first, int p_second) {
		Variant v(Variant::INT_ARRAY, 2);
		v.array_set_int(0, p_first);
		v.array_set_int(1, p_second);
		return v;
	};
	const Case cases[] = {
		{ "set_vertex", [](ConvexPolygonVolume &r_box) { r_box.set_vertex(3, Vector3(0, 5, 0)); } },
		{ "set_vertex, same point", [](ConvexPolygonVolume &r_box) { r_box.set_vertex(3, r_box.get_vertex(3)); } },
		{ "set_face_index", [](ConvexPolygonVolume &r_box) { r_box.set_face_index(2, 1, 7); } },
		{ "set_edge_v1", [](ConvexPolygonVolume &r_box) { r_box.set_edge_v1(4, 0); } },
		{ "set_edge_v2", [](ConvexPolygonVolume &r_box) { r_box.set_edge_v2(4, 6); } },
		{ "set verts/", [](ConvexPolygonVolume &r_box) { r_box.set("verts/1", Vector3(2, 2, 2)); } },
		{ "set faces/ indices", [](ConvexPolygonVolume &r_box) { r_box.set("faces/0/indices", r_box.get("faces/1/indices")); } },
		{ "set edges/", [&](ConvexPolygonVolume &r_box) { r_box.set("edges/0", pair(1, 2)); } },
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.setter);
		// Each setter gets a new box, so a change made by an earlier case cannot hide one that
		// leaves the count alone.
		ConvexPolygonVolume box(Vector3(1, 1, 1));
		Uint64 before = box.get_change_count();
		// These reads may fill caches inside the volume. That must not look like a change, or
		// users would throw away their own results after every query.
		box.compute_AABB(Matrix4());
		box.get_face_plane(0); // refreshes the caches
		box.get_edge_normal(0);
		box.get("faces/0/indices");
		ASSERT_EQ(box.get_change_count(), before) << "reads leave it";
		test.change(box);
		// Only a difference is asked for, not a step of one, since a property that writes several
		// values may move the count more than once.
		EXPECT_NE(box.get_change_count(), before);
	}
	expect_no_reports();
}

TEST_F(ConvexPolygonVolumeTest, SegmentsAreClippedByTheFacePlanes) {
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	// Places the box at y from 9 to 11, so the segments below are in world space, and so are the
	// points and normals expected back.
	Matrix4 placed = translated(0, 10, 0);
	const struct {
		Vector3 from, to;
		bool hit;
		Vector3 point, normal;
	} cases[] = {
		{ Vector3(0, 15, 0), Vector3(0, 10, 0), true, Vector3(0, 11, 0), Vector3(0, 1, 0) },
		{ Vector3(-5, 10.5f, 0), Vector3(5, 10.5f, 0), true, Vector3(-1, 10.5f, 0), Vector3(-1, 0, 0) },
		{ Vector3(0, 10, 0), Vector3(0, 15, 0), true, Vector3(0, 10, 0), Vector3() }, // starts inside
		{ Vector3(-5, 11, 0), Vector3(5, 11, 0), false, Vector3(), Vector3() }, // in the top face's plane
		{ Vector3(0, 15, 0), Vector3(0, 12, 0), false, Vector3(), Vector3() }, // stops short
	};
	for (const auto &c : cases) {
		Vector3 point, normal;
		ASSERT_EQ(box.intersect_segment(placed, c.from, c.to, point, normal), c.hit) << c.from.x << " " << c.from.y;
		// After a miss the point and normal carry no meaning, so they are not looked at.
		if (!c.hit)
			continue;
		EXPECT_VEC_NEAR(point, c.point.x, c.point.y, c.point.z, 1e-5);
		EXPECT_VEC_NEAR(normal, c.normal.x, c.normal.y, c.normal.z, 1e-5);
	}
	expect_no_reports();
}

// Values are equal if type, size and text agree. The elements of arrays are compared one by one as
// well, so a difference inside an array is found whatever the text of the whole shows.
bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type() || p_a.size() != p_b.size())
		return false;
	for (int i = 0; i < p_a.size(); i++)
		if (p_a.array_get(i).get_string() != p_b.array_get(i).get_string())
			return false;
	return p_a.get_string() == p_b.get_string();
}

TEST_F(ConvexPolygonVolumeTest, PropertiesCarryTheGeometryThroughACreation) {
	ConvexPolygonVolume box(Vector3(1, 2, 3));
	Variant counts = box.get("face_indices");
	ASSERT_EQ(counts.get_type(), Variant::INT_ARRAY);
	ASSERT_EQ(counts.size(), 6);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(counts.array_get_int(i), 4);

	// These four counts size the arrays and therefore go in at creation. The coordinates and
	// indices follow through set() once there is room for them.
	Table<String, Variant> params;
	for (const char *name : { "face_count", "face_indices", "vertex_count", "edge_count" })
		params.set(name, box.get(name));
	IRef<ConvexPolygonVolume> copy = ConvexPolygonVolume::create("ConvexPolygonVolume", params);
	ASSERT_FALSE(copy.is_null());
	List<IAPI::PropertyInfo> properties;
	box.get_property_list(&properties);
	// The four counts, a plane and an index list for each of the 6 faces, then 12 edges and 8
	// vertices: 36 in all.
	EXPECT_EQ(properties.size(), 4 + 6 * 2 + 12 + 8);
	for (int i = 0; i < properties.size(); i++)
		if (!(properties[i].usage_flags & IAPI::PropertyInfo::USAGE_CREATION_PARAM))
			copy->set(properties[i].path, box.get(properties[i].path));
	EXPECT_EQ(copy->get("faces/5/plane").get_plane().normal, box.get_face_plane(5).normal);
	for (int i = 0; i < properties.size(); i++)
		EXPECT_TRUE(same_value(copy->get(properties[i].path), box.get(properties[i].path))) << properties[i].path.utf8().get_data();
	EXPECT_TRUE(copy->call("needs_presave", List<Variant>()).get_bool());
	expect_no_reports();
}

// The box has faces 0..5 with corners 0..3, vertices 0..7 and edges 0..11. Most calls use the
// first index past an end, and -1 covers the other side.
TEST_F(ConvexPolygonVolumeTest, BadIndicesAreReportedAndAnswerNeutralValues) {
	ConvexPolygonVolume box(Vector3(1, 1, 1));
	EXPECT_EQ(box.get_face_index(6, 0), -1);
	expect_single_report(CONVEX_FILE, "Index p_which out of size (face_count).");
	EXPECT_EQ(box.get_face_index(0, 4), -1);
	expect_single_report(CONVEX_FILE, "Index p_index out of size (faces[p_which].index_count).");
	// Here the face and corner exist, but the vertex number to be stored does not. A stored index
	// has to be valid too, because later reads use it to look up a vertex.
	box.set_face_index(0, 0, 8);
	expect_single_report(CONVEX_FILE, "Index p_vertex out of size (vertex_count).");
	box.set_face_index(0, -1, 0);
	expect_single_report(CONVEX_FILE, "Index p_index out of size (faces[p_which].index_count).");
	EXPECT_EQ(box.get_edge_normal(12), Vector3());
	expect_single_report(CONVEX_FILE, "Index p_which out of size (edge_count).");
	EXPECT_EQ(box.get_vertex(-1), Vector3());
	expect_single_report(CONVEX_FILE, "Index p_which out of size (vertex_count).");
	// The number inside a property path is checked like a direct index, and the answer is an empty
	// Variant.
	EXPECT_TRUE(box.get("verts/8").get_type() == Variant::NIL);
	expect_single_report(CONVEX_FILE, "Index index out of size (get_vertex_count()).");
	box.set("edges/0", Variant(Variant::INT_ARRAY, 3));
	expect_single_report(CONVEX_FILE, "Condition ' p_value.size()!=2 ' failed.");
	box.set("faces/0/indices", Vector3());
	expect_single_report(CONVEX_FILE, "Condition ' p_value.get_type()!=Variant::INT_ARRAY ' failed.");
}

Table<String, Variant> creation(std::initializer_list<std::pair<const char *, Variant> > p_entries) {
	Table<String, Variant> p;
	for (const auto &e : p_entries)
		p.set(e.first, e.second);
	return p;
}

// Sizes the array first and then fills it by position, as array_set_int writes to an existing
// slot.
Variant int_array(std::initializer_list<int> p_values) {
	Variant v(Variant::INT_ARRAY, p_values.size());
	int i = 0;
	for (int x : p_values)
		v.array_set_int(i++, x);
	return v;
}

TEST_F(ConvexPolygonVolumeTest, ShortOrMistypedCreationParametersGiveNull) {
	// Index counts for the four triangles of a tetrahedron, the smallest solid. With 4 vertices
	// and 6 edges it forms the valid set, and each case below spoils one entry of it.
	const Variant four = int_array({ 3, 3, 3, 3 });
	const struct {
		Table<String, Variant> params;
		// Most cases stop at one check in create(). Too few vertices or faces are found further
		// in, so the creation adds a second message of its own, and the order of the two matters.
		std::vector<std::string> messages;
	} cases[] = {
		{ creation({ { "face_indices", four }, { "vertex_count", 4 }, { "edge_count", 6 } }), { "Condition ' !p_params.has(\"face_count\") ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 4 }, { "vertex_count", 4 }, { "edge_count", 6 } }), { "Condition ' !p_params.has(\"face_indices\") ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 4 }, { "face_indices", four }, { "edge_count", 6 } }), { "Condition ' !p_params.has(\"vertex_count\") ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 4 }, { "face_indices", four }, { "vertex_count", 4 } }), { "Condition ' !p_params.has(\"edge_count\") ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 4 }, { "face_indices", 3 }, { "vertex_count", 4 }, { "edge_count", 6 } }), { "Condition ' p_params.get(\"face_indices\").get_type()!=Variant::INT_ARRAY ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 5 }, { "face_indices", four }, { "vertex_count", 4 }, { "edge_count", 6 } }), { "Condition ' indices.size()<face_count ' failed. returned: IRef<IAPI>()" } },
		{ creation({ { "face_count", 4 }, { "face_indices", four }, { "vertex_count", 2 }, { "edge_count", 6 } }), { "Condition ' p_vertex_count<3 ' failed.", "Invalid Convex volume" } },
		{ creation({ { "face_count", 2 }, { "face_indices", four }, { "vertex_count", 4 }, { "edge_count", 6 } }), { "Condition ' p_face_count<3 ' failed.", "Invalid Convex volume" } },
	};
	for (const auto &c : cases) {
		EXPECT_TRUE(ConvexPolygonVolume::create("ConvexPolygonVolume", c.params).is_null());
		EXPECT_EQ(report_messages(), c.messages);
		// Clears the reports so that the next case compares only its own.
		take_reports();
	}
	IRef<ConvexPolygonVolume> made = ConvexPolygonVolume::create("ConvexPolygonVolume", creation({ { "face_count", 4 }, { "face_indices", four }, { "vertex_count", 4 }, { "edge_count", 6 } }));
	ASSERT_FALSE(made.is_null());
	// Face 3, corner 2 and edge 5 are the last entries of their arrays, so reading them also shows
	// that the arrays were given their full size.
	EXPECT_EQ(made->get_face_index(3, 2), 0); // zeroed until the properties fill it
	EXPECT_EQ(made->get_edge_v2(5), 0);
	expect_no_reports();
}

} // namespace

namespace {

// Comparing floats with == would treat 0 and -0 as equal. Copying the bytes keeps them apart, and
// memcpy does so without breaking the aliasing rules.
Uint32 bits_of(float p_value) {
	Uint32 bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

// Turns every coordinate of 0 into -0: negative zeros off the diagonal and
// in the translation keep each product and sum negative.
Matrix4 mirrored_with_negative_zeros() {
	Matrix4 m;
	// Indices 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix. The last is put back to 1
	// afterwards so that only the three axes are mirrored.
	for (int i = 0; i < 16; i++)
		m.m[i] = i % 5 == 0 ? -1.0f : -0.0f;
	m.m[15] = 1;
	return m;
}

} // namespace

// The box a body is filed and searched by is the box Rect3 builds from the
// transformed vertices, bit for bit (signed zeros included): the broad
// phase finds the same pairs, in the same order, as when it was built so.
TEST_F(ConvexPolygonVolumeTest, BoxesAreTheBoxesOfTheTransformedVerticesBitForBit) {
	// A triangular prism from z = 0 to z = 2 with one long edge on the z axis. Unlike the box it
	// has corners with coordinates of 0, which is where the sign of a zero can differ.
	const Plane wedge[5] = {
		Plane(Vector3(0, -1, 0), 0), Plane(Vector3(-1, 0, 0), 0), Plane(Vector3(0, 0, -1), 0), Plane(Vector3(0, 0, 1), 2), Plane(Vector3(0.6f, 0.8f, 0), 1.3f)
	};
	const struct {
		const char *name;
		Matrix4 transform;
	} placements[] = {
		{ "identity", Matrix4() },
		{ "turned and moved", Matrix4().load_rotate(Vector3(0.3f, 1, 0.2f).get_normalized(), 0.7f).translate(Vector3(1e3f, -0.37f, 12.5f)) },
		{ "at negative zero", Matrix4().load_translate(-0.0f, -0.0f, -0.0f) },
		{ "mirrored into negative zeros", mirrored_with_negative_zeros() },
		{ "far out, turned", Matrix4().load_rotate(Vector3(0, 1, 0), 2.1f).translate(Vector3(-3e5f, 7.25f, 1e5f)) },
	};
	ConvexPolygonVolume box(Vector3(0.5f, 1.25f, 3)), prism(wedge, 5);
	for (const ConvexPolygonVolume *volume : { &box, &prism })
		for (const auto &placement : placements) {
			// Built the plain way, one vertex at a time. The first vertex starts a box of size
			// zero, so no point other than the vertices can widen it.
			Rect3 expected;
			for (int i = 0; i < volume->get_vertex_count(); i++) {
				// A copy, because transform() changes the vector it is given.
				Vector3 v = volume->get_vertex(i);
				placement.transform.transform(v);
				if (i == 0)
					expected = Rect3(v, Vector3());
				else
					expected.expand_to(v);
			}
			Rect3 got = volume->compute_AABB(placement.transform);
			// Position and size are laid out as six floats, so in a failure message 0 to 2 name
			// the position on x, y and z and 3 to 5 the size.
			const float expected_floats[6] = { expected.pos.x, expected.pos.y, expected.pos.z, expected.size.x, expected.size.y, expected.size.z };
			const float got_floats[6] = { got.pos.x, got.pos.y, got.pos.z, got.size.x, got.size.y, got.size.z };
			for (int f = 0; f < 6; f++)
				EXPECT_EQ(bits_of(got_floats[f]), bits_of(expected_floats[f])) << placement.name << ", float " << f;
		}
	expect_no_reports();
}
