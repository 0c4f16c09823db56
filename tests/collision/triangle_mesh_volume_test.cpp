/*
 * Builds triangle meshes from small face lists and checks the tree behind them: its size, the
 * order faces are read back in, and what segment, box and support queries answer. Box queries
 * deliver their triangles through a callback, so a collector object gathers them for comparison.
 * Calls that are expected to fail leave a report, which a test picks up right after the call,
 * before the next one adds its own. The last test asks a lone triangle volume for its supports
 * instead of a mesh.
 */
#include "collision/physics_test_fixture.h"

#include "collision/face_set.h"
#include "collision/triangle_mesh_volume.h"
#include "collision/triangle_volume.h"

namespace {

class TriangleMeshVolumeTest : public PhysicsTest {};

const char *const MESH_FILE = "collision/triangle_mesh_volume.cpp";

// Collects the triangles a box query hands over.
class FaceCollector : public SignalTarget {
public:
	std::vector<Face3> faces;
	std::vector<Vector3> normals;
	void add(const Face3 &p_face, const Vector3 &p_normal) {
		faces.push_back(p_face);
		normals.push_back(p_normal);
	}
	// The callback holds a pointer to this collector, so the collector has to outlive the query it
	// is passed to.
	Method2<const Face3 &, const Vector3 &> method() {
		Method2<const Face3 &, const Vector3 &> m;
		m.set(this, &FaceCollector::add);
		return m;
	}
};

// Each triangle is one leaf and each inner node joins two children, so n triangles make 2n - 1
// nodes: 1 for one triangle, 5 for three. The root comes last, at index 4 of those 5.
TEST_F(TriangleMeshVolumeTest, CornersAreStoredOnceAndTheRootIsTheLastNode) {
	TriangleMeshVolume one(faces_of({ flat_triangle(0, 0, 0) }));
	EXPECT_EQ(one.get_root_index(), 0);
	EXPECT_EQ(one.get_vertex_count(), 3);
	EXPECT_EQ(one.get_node_count(), 1);

	Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1), d(1, 0, 1), negative_zero(-0.0f, 0, 0);
	TriangleMeshVolume shared_edge(faces_of({ Face3(a, c, b), Face3(b, c, d), Face3(negative_zero, c, b) }));
	EXPECT_EQ(shared_edge.get_vertex_count(), 4); // -0 equals 0, as the exact comparison says
	EXPECT_EQ(shared_edge.get_triangle_count(), 3);
	EXPECT_EQ(shared_edge.get_node_count(), 5);
	EXPECT_EQ(shared_edge.get_root_index(), 4);
	expect_no_reports();
}

TEST_F(TriangleMeshVolumeTest, ReadbackIsInLeafOrderWithEachFacesCornerOrder) {
	std::vector<Face3> faces;
	// Added from x = 15 down to x = 0, so a readback that merely kept the input order would fail
	// the ascending check below.
	for (int i = 5; i >= 0; i--)
		faces.push_back(flat_triangle(i * 3.0f, 0, 0));
	TriangleMeshVolume mesh(faces_of(faces));
	Variant values = mesh.get("triangles");
	ASSERT_EQ(values.get_type(), Variant::REAL_ARRAY);
	// Nine reals a triangle: three corners of x, y and z.
	ASSERT_EQ(values.size(), 6 * 9);
	for (int i = 0; i < 6; i++) {
		Face3 expected = flat_triangle(i * 3.0f, 0, 0); // sorted along x
		for (int c = 0; c < 3; c++)
			EXPECT_VEC_NEAR(Vector3(values.array_get_real(i * 9 + c * 3), values.array_get_real(i * 9 + c * 3 + 1), values.array_get_real(i * 9 + c * 3 + 2)), expected.vertex[c].x, expected.vertex[c].y, expected.vertex[c].z, 0);
	}

	TriangleMeshVolume stored;
	// The values are already in leaf order, so building from them and reading back must reproduce
	// them exactly.
	stored.set("triangles", values);
	EXPECT_EQ(stored.get("triangles").get_string(), values.get_string());
	EXPECT_EQ(stored.get_vertex_count(), mesh.get_vertex_count());
	expect_no_reports();
}

TEST_F(TriangleMeshVolumeTest, SegmentsHitTheNearestTriangle) {
	TriangleMeshVolume stacked(faces_of({ flat_triangle(0, 0, 0), flat_triangle(0, 1, 0) }));
	// Segments are given in world space, so the mesh's triangles lie at x = 10, one at y = 0 and
	// one at y = 1.
	Matrix4 placed = translated(10, 0, 0);
	const struct {
		Vector3 from, to;
		bool hit;
		float y;
	} cases[] = {
		{ Vector3(10, 5, 0), Vector3(10, -5, 0), true, 1 },
		{ Vector3(10, -5, 0), Vector3(10, 5, 0), true, 0 }, // either winding
		{ Vector3(10, 1, 0), Vector3(10, 0.5f, 0), false, 0 }, // starts on the upper one
		{ Vector3(10, 1, 0), Vector3(10, -0.5f, 0), true, 0 },
		{ Vector3(5, 0.5f, 0), Vector3(15, 0.5f, 0), false, 0 }, // parallel
		{ Vector3(10, 5, 0), Vector3(10, 2, 0), false, 0 }, // stops short
	};
	for (const auto &c : cases) {
		Vector3 point, normal;
		ASSERT_EQ(stacked.intersect_segment(placed, c.from, c.to, point, normal), c.hit) << c.from.y << " " << c.to.y;
		if (!c.hit)
			continue;
		EXPECT_VEC_NEAR(point, 10, c.y, 0, 1e-5);
		// The normal points up even for the segment coming from below: it belongs to the face and
		// is not turned towards the segment's start.
		EXPECT_VEC_NEAR(normal, 0, 1, 0, 1e-6);
	}
	expect_no_reports();
}

TEST_F(TriangleMeshVolumeTest, BoxQueriesHandOverTheOverlappingTrianglesInWorldSpace) {
	std::vector<Face3> faces;
	for (int i = 0; i < 20; i++)
		faces.push_back(flat_triangle(i * 3.0f, 0, 0));
	TriangleMeshVolume mesh(faces_of(faces));
	FaceCollector collector;
	// The box is in world space too: x from 8 to 14 and y from 4 to 6, around triangles raised to
	// y = 5. The triangle centred at x = 15 lies past the box by its middle and is found by its
	// extent.
	mesh.intersect_AABB_with_faces(translated(0, 5, 0), Rect3(Vector3(8, 4, -1), Vector3(6, 2, 2)), collector.method());
	ASSERT_EQ(collector.faces.size(), 3u); // around x = 9, 12 and 15
	for (size_t i = 0; i < 3; i++) {
		EXPECT_FLOAT_EQ(collector.faces[i].get_median_point().y, 5);
		EXPECT_VEC_NEAR(collector.normals[i], 0, 1, 0, 1e-6);
		EXPECT_NEAR(collector.faces[i].get_median_point().x, 9 + 3 * i, 1e-5); // tree order is x order here
	}
	// The collector appends, so faces of the first query would otherwise make the empty check
	// fail.
	collector.faces.clear();
	mesh.intersect_AABB_with_faces(Matrix4(), Rect3(Vector3(0, 3, 0), Vector3(1, 1, 1)), collector.method());
	EXPECT_TRUE(collector.faces.empty());
	expect_no_reports();
}

TEST_F(TriangleMeshVolumeTest, AnEmptySetLeavesAConfiguredVolumeWithoutTree) {
	TriangleMeshVolume mesh;
	mesh.set("triangles", Variant(Variant::REAL_ARRAY, 8)); // not one whole triangle
	expect_single_report(MESH_FILE, "Condition ' p_faces.size()==0 ' failed. returned: -1");
	// Setting the property still counts as configuring the volume, so the queries below report the
	// missing tree, while the volume never set reports that it is not configured.
	EXPECT_EQ(mesh.get_root_index(), -1);
	Vector3 point, normal, support;
	int count = 0;
	EXPECT_FALSE(mesh.intersect_segment(Matrix4(), Vector3(), Vector3(0, 1, 0), point, normal));
	expect_single_report(MESH_FILE, "Condition ' root_idx==-1 ' failed. returned: false");
	mesh.get_support(Vector3(0, 1, 0), Matrix4(), &support, count, 1);
	expect_single_report(MESH_FILE, "Condition ' root_idx==-1 ' failed.");
	EXPECT_EQ(count, 0);
	// Inertia is worked out from the bounding box, which is empty without a tree, hence the zero
	// vector.
	EXPECT_EQ(mesh.get_local_inertia(1), Vector3());
	expect_single_report(MESH_FILE, "Condition ' aabb_tree.size()==0 ' failed. returned: AABB()");

	TriangleMeshVolume unconfigured;
	EXPECT_EQ(unconfigured.compute_AABB(Matrix4()), Rect3());
	expect_single_report(MESH_FILE, "Condition ' !configured ' failed. returned: AABB()");
	EXPECT_TRUE(unconfigured.get("triangles").get_type() == Variant::NIL);

	Variant integers(Variant::INT_ARRAY, 9); // a mistyped value reads as zeros
	mesh.set("triangles", integers);
	EXPECT_EQ(report_messages(), std::vector<std::string>(9, "Condition ' _type != REAL_ARRAY ' failed. returned: 0"));
	take_reports();
	// Nine zeros are one triangle with all corners at the origin: degenerate, yet a leaf, so the
	// root is 0 again.
	EXPECT_EQ(mesh.get_root_index(), 0);
}

TEST_F(TriangleMeshVolumeTest, NonFiniteCornersBuildATreeWithoutReadingOutOfBounds) {
	std::vector<Face3> faces;
	// NaN compares false with everything, so sorting such faces has no consistent order to rely
	// on. Face 0 gets both a NaN and an infinity; the tree must still hold 2 * 64 - 1 = 127 nodes.
	for (int i = 0; i < 64; i++)
		faces.push_back(flat_triangle(i % 3 ? i : NAN, 0, i % 5 ? -i : INFINITY));
	TriangleMeshVolume mesh(faces_of(faces));
	EXPECT_EQ(mesh.get_triangle_count(), 64);
	EXPECT_EQ(mesh.get_node_count(), 127);
}

TEST_F(TriangleMeshVolumeTest, ATriangleSupportsWithItsFaceOnItsFrontSideOnly) {
	TriangleVolume triangle;
	triangle.set_triangle(Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)));
	Vector3 points[Volume::MAX_SUPPORTS];
	int count = 0;
	triangle.get_support(Vector3(0, 1, 0), Matrix4(), points, count, Volume::MAX_SUPPORTS);
	ASSERT_EQ(count, 3);
	triangle.get_support(Vector3(0, -1, 0), Matrix4(), points, count, Volume::MAX_SUPPORTS);
	// All three corners tie along this direction, but seen from behind, the triangle answers with
	// one edge instead of its face.
	ASSERT_EQ(count, 2);
	EXPECT_EQ(points[0], Vector3(0, 0, 1));
	EXPECT_EQ(points[1], Vector3(0, 0, 0));
	// A maximum of 1 leaves a single corner, moved by the transform to y = 3.
	triangle.get_support(Vector3(0, -1, 0), translated(0, 3, 0), points, count, 1);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(points[0], Vector3(0, 3, 0));
	TriangleVolume at_origin;
	// Cleared because the call before left 1 here, which would satisfy the check below even if
	// nothing were written.
	count = 0;
	at_origin.get_support(Vector3(1, 2, 3).normalize(), translated(1, 1, 1), points, count, Volume::MAX_SUPPORTS);
	ASSERT_GE(count, 1);
	for (int i = 0; i < count; i++)
		EXPECT_EQ(points[i], Vector3(1, 1, 1));
	expect_no_reports();
}

} // namespace
