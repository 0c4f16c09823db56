/*
 * Builds small triangle meshes and checks which collision children a MeshNode makes from them.
 * add_cube produces a closed shell with the help of facing_out, give_mesh puts a face list on the
 * node's mesh, and run starts a tool by name. The tests then read the result back through child
 * and child_names: one child per closed shell, none for an open sheet unless it is forced, and a
 * report instead of a child when there is no mesh.
 */
#include "collision/convex_polygon_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "physics/static_body.h"
#include "render/surface_tool.h"
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/collision_node.h"
#include "scene/nodes/mesh_node.h"

#include <vector>

namespace {

// A triangle turned so its plane faces away from p_inside, as the faces of
// a closed shell around that point do.
Face3 facing_out(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_inside) {
	Face3 face(p_a, p_b, p_c);
	Vector3 centroid = (p_a + p_b + p_c) / 3;
	// Swapping two corners reverses the winding and so the normal, while the triangle covers the
	// same area.
	if (face.get_plane().normal.dot(centroid - p_inside) < 0)
		return Face3(p_a, p_c, p_b);
	return face;
}

// The unit cube at p_corner; with p_pit its top is four triangles meeting
// at a point 0.3 below the top, which makes the shell concave.
void add_cube(std::vector<Face3> &r_faces, const Vector3 &p_corner, bool p_pit = false) {
	Vector3 c[8];
	// The bits of i are the offsets from p_corner: bit 0 is x, bit 1 is y and bit 2 is z, so
	// corner 6 (binary 110) lies at (0, 1, 1).
	for (int i = 0; i < 8; i++)
		c[i] = p_corner + Vector3(i & 1, (i >> 1) & 1, (i >> 2) & 1);
	// Each row walks round the rim of its face, so neighbours in a row share an edge. The winding
	// differs between rows, which facing_out evens out.
	const int quads[6][4] = { { 0, 1, 3, 2 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 3, 7, 5 } };
	Vector3 inside = p_corner + Vector3(0.5f, 0.5f, 0.5f);
	for (int q = 0; q < 6; q++) {
		const int *k = quads[q];
		bool top = q == 3;
		if (top && p_pit) {
			// At height 0.7 the pit stays above the centre at 0.5, so the centre is still on the
			// inner side of the four slanted faces and facing_out turns them correctly.
			Vector3 pit = p_corner + Vector3(0.5f, 0.7f, 0.5f);
			for (int e = 0; e < 4; e++)
				r_faces.push_back(facing_out(c[k[e]], c[k[(e + 1) % 4]], pit, inside));
			continue;
		}
		r_faces.push_back(facing_out(c[k[0]], c[k[1]], c[k[2]], inside));
		r_faces.push_back(facing_out(c[k[0]], c[k[2]], c[k[3]], inside));
	}
}

class MeshCollisionTest : public DrawnNodeTest {
protected:
	IRef<MeshNode> node;

	void SetUp() override {
		DrawnNodeTest::SetUp();
		node = memnew(MeshNode);
		node->set_name("rock");
		root->add_child(node);
	}
	void TearDown() override {
		node = IRef<MeshNode>();
		DrawnNodeTest::TearDown();
	}

	void give_mesh(const std::vector<Face3> &p_faces) {
		SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX);
		// The corners are added without an index: a plain cube gives 12 faces and 36 vertices, and
		// neighbouring faces are linked only by equal positions.
		for (const Face3 &face : p_faces)
			for (const Vector3 &corner : face.vertex)
				tool.add_vertex(corner);
		IRef<Mesh> mesh = renderer->create_mesh();
		mesh->add_surface(tool.commit());
		node->set_mesh(mesh);
	}
	void run(const char *p_method) { node->call(p_method, List<Variant>()); }
	IRef<CollisionNode> child(int p_index) const { return node->get_child_by_index(p_index); }
	std::vector<std::string> child_names() const {
		std::vector<std::string> names;
		for (int i = 0; i < node->get_child_count(); i++)
			names.push_back(name_of(node->get_child_by_index(i)));
		return names;
	}
};

TEST_F(MeshCollisionTest, EachClosedShellBecomesAConvexOrTriangleMeshChild) {
	struct Case {
		const char *what;
		bool second_pitted;
		const char *second_volume;
	} cases[] = {
		{ "two disjoint cubes", false, "ConvexPolygonVolume" },
		{ "a cube and a dented cube", true, "TriangleMeshVolume" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<Face3> faces;
		add_cube(faces, Vector3(0, 0, 0));
		add_cube(faces, Vector3(5, 0, 0), c.second_pitted);
		// Each case needs a node without children, since a second run on the same node adds to the
		// first set instead of replacing it.
		IRef<MeshNode> fresh = memnew(MeshNode);
		fresh->set_name("rock");
		root->remove_child(node);
		node = fresh;
		root->add_child(node);
		give_mesh(faces);
		run("make_collision_nodes");
		ASSERT_EQ(child_names(), (std::vector<std::string>{ "rock_col_0", "rock_col_1" }));
		EXPECT_EQ(str(child(0)->get_volume()->get_type()), "ConvexPolygonVolume");
		EXPECT_EQ(str(child(1)->get_volume()->get_type()), c.second_volume);
		// The second cube stands at x = 5 although its node has no offset, so the volume itself
		// has to carry the place.
		EXPECT_TRUE(child(1)->get_local_matrix().is_identity());
		// Each sits on its own shell: the first's body spans the first cube.
		Rect3 box = child(0)->get_static_body()->get_aabb();
		expect_box(box, Vector3(0, 0, 0), Vector3(1, 1, 1));
		EXPECT_EQ(child(0)->get("display").get_bool(), false);
	}
	expect_no_reports();
}

TEST_F(MeshCollisionTest, AnOpenQuadOnlyMakesAForcedTriangleMeshThatDisplays) {
	std::vector<Face3> quad = { Face3(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), Face3(Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1)) };
	give_mesh(quad);
	run("make_collision_nodes");
	// Four of the quad's edges belong to one triangle only, so the shell is not closed. It is
	// passed over without a report, as the last check shows.
	EXPECT_EQ(node->get_child_count(), 0);
	run("force_make_trimesh_node");
	ASSERT_EQ(child_names(), (std::vector<std::string>{ "rock_trimesh_col" }));
	EXPECT_EQ(str(child(0)->get_volume()->get_type()), "TriangleMeshVolume");
	EXPECT_TRUE(child(0)->get("display").get_bool());
	expect_no_reports();
}

TEST_F(MeshCollisionTest, ASecondRunAddsARenamedSetAndOwnersFollowTheMeshNode) {
	std::vector<Face3> faces;
	add_cube(faces, Vector3(0, 0, 0));
	give_mesh(faces);
	run("make_collision_nodes");
	EXPECT_TRUE(child(0)->get_owner().is_null()); // an ownerless mesh node leaves them ownerless
	// Set between the two runs, so only the child of the second run can take it. That child gets
	// the mesh node's owner, not the mesh node itself.
	node->set_owner(root);
	run("make_collision_nodes");
	std::vector<std::string> names = child_names();
	ASSERT_EQ(names.size(), 2u);
	EXPECT_EQ(names[0], "rock_col_0");
	// Only the difference is checked, so the way a taken name is altered may change.
	EXPECT_NE(names[1], names[0]);
	EXPECT_EQ(child(1)->get_owner().ptr(), root.ptr());
	expect_no_reports();
}

TEST_F(MeshCollisionTest, WithoutALevelZeroMeshBothReportAndAddNothing) {
	for (const char *method : { "make_collision_nodes", "force_make_trimesh_node" }) {
		SCOPED_TRACE(method);
		run(method);
		// The expected text quotes the failing condition, so renaming its variables in the source
		// means changing it here too.
		expect_single_report("scene/nodes/mesh_node_collision.cpp", "Condition ' !mesh[lod_level] ' failed.");
	}
	EXPECT_EQ(node->get_child_count(), 0);
}

} // namespace
