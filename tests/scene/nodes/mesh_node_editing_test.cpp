/*
 * Runs the mesh editing tools of MeshNode on small known surfaces and compares their vertex data
 * before and after. The fixture's mesh starts empty on the node's level zero; a test adds surfaces
 * from make_surface to it and starts a tool through run. reals_of_surface and colors_and_indices
 * flatten a surface into lists that can be compared whole, while vector_at picks out single
 * corners. LyingSurface supplies an index that points outside its vertices.
 */
#include "render/render_test_support.h"
#include "render/surface_tool.h"
#include "scene/drawn_node_test_support.h"
#include "scene/nodes/mesh_node.h"

namespace {

const char *const MESH_FILE = "scene/nodes/mesh_node_editing.cpp";

const int POSITIONS = Surface::FORMAT_ARRAY_VERTEX;
// Each format contains the one before it, so surfaces of two different formats share some arrays
// but do not fit together in a merge.
const int LIT = POSITIONS | Surface::FORMAT_ARRAY_NORMAL;
const int DRESSED = LIT | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_TEX_UV_0;

// A surface whose index array says whatever the test wants, as a damaged
// one might: the driver's own surfaces refuse such arrays.
class LyingSurface : public RecordingSurface {
public:
	// Handed out unchecked in place of the index array, whatever it holds; the other arrays still
	// come from RecordingSurface.
	Variant indices;
	Variant get_array(int p_type) const override {
		return p_type == ARRAY_INDEX ? indices : RecordingSurface::get_array(p_type);
	}
};

class MeshEditingTest : public DrawnNodeTest {
protected:
	IRef<MeshNode> node;
	IRef<Mesh> mesh;

	void SetUp() override {
		DrawnNodeTest::SetUp();
		node = memnew(MeshNode);
		root->add_child(node);
		mesh = renderer->create_mesh();
		node->set_mesh(mesh);
	}
	void TearDown() override {
		node = IRef<MeshNode>();
		mesh = IRef<Mesh>();
		DrawnNodeTest::TearDown();
	}
	void run(const char *p_method) { node->call(p_method, List<Variant>()); }

	// Two triangles sharing an edge; every attribute follows from the
	// position, so indexing welds the shared corners.
	static IRef<Surface> make_surface(int p_format, float p_offset = 0, bool p_indexed = false) {
		SurfaceTool tool(p_format);
		// Corners 1 and 4 are equal, and so are 2 and 3. Plain, the surface has 6 vertices;
		// indexed, it has 4 vertices and 6 indices.
		const Vector3 corners[6] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(1, 1, 1) };
		for (const Vector3 &corner : corners) {
			// The attributes are set before add_vertex, which takes the current ones along with
			// the position.
			if (p_format & Surface::FORMAT_ARRAY_NORMAL)
				tool.set_normal(Vector3(corner.x, 1, corner.y + 0.5).get_normalized());
			// The colour comes from the corner before p_offset is added, so surfaces at different
			// offsets have the same colours. Corner (1, 1, 1) gives (100, 100, 150, 200).
			if (p_format & Surface::FORMAT_ARRAY_COLOR)
				tool.set_color(Color(corner.x * 100, corner.y * 100, corner.z * 100 + 50, 200));
			if (p_format & Surface::FORMAT_ARRAY_TEX_UV_0)
				tool.set_uv(Vector3(0.25 + corner.x * 0.5, 0.125 + corner.y * 0.25, 0));
			tool.add_vertex(corner + Vector3(p_offset, 0, 0));
		}
		if (p_indexed)
			tool.index();
		return tool.commit();
	}
	static std::vector<std::vector<double> > reals_of_surface(const IRef<Surface> &p_surface) {
		std::vector<std::vector<double> > arrays;
		// An array the format lacks leaves an empty list in its place, so two surfaces are
		// compared array by array. The test of the format relies on each format bit being 1
		// shifted by its array type.
		for (int type : { Surface::ARRAY_VERTEX, Surface::ARRAY_NORMAL, Surface::ARRAY_TEX_UV_0 })
			arrays.push_back((p_surface->get_format() & (1 << type)) ? reals_of(p_surface->get_array(type)) : std::vector<double>());
		return arrays;
	}
	static std::vector<int> colors_and_indices(const IRef<Surface> &p_surface) {
		// Colours come first and indices after them in one list: the indexed DRESSED surface gives
		// 4 colours, one integer each, and then 6 indices.
		std::vector<int> out;
		if (p_surface->get_format() & Surface::FORMAT_ARRAY_COLOR)
			out = ints_of(p_surface->get_array(Surface::ARRAY_COLOR));
		if (p_surface->get_format() & Surface::FORMAT_ARRAY_INDEX) {
			std::vector<int> indices = ints_of(p_surface->get_array(Surface::ARRAY_INDEX));
			out.insert(out.end(), indices.begin(), indices.end());
		}
		return out;
	}
};

Vector3 vector_at(const Variant &p_array, int p_index) {
	// The array is flat with three reals to a vector, so index 1 reads elements 3, 4 and 5.
	return Vector3(p_array.array_get_real(3 * p_index), p_array.array_get_real(3 * p_index + 1), p_array.array_get_real(3 * p_index + 2));
}

TEST_F(MeshEditingTest, ApplyGlobalMatrixBakesATranslation) {
	IRef<Surface> surface = make_surface(LIT);
	mesh->add_surface(surface);
	std::vector<double> before = reals_of(surface->get_array(Surface::ARRAY_VERTEX));
	std::vector<double> normals = reals_of(surface->get_array(Surface::ARRAY_NORMAL));
	node->set_local_matrix(translation(1, 2, 3));
	run("apply_global_matrix");
	std::vector<double> after = reals_of(surface->get_array(Surface::ARRAY_VERTEX));
	ASSERT_EQ(after.size(), before.size());
	// i % 3 is the axis, and the translation (1, 2, 3) moves axis 0 by 1, axis 1 by 2 and axis 2
	// by 3. Element 4 is a y, so it grows by 2.
	for (size_t i = 0; i < after.size(); i++)
		EXPECT_NEAR(after[i], before[i] + (i % 3) + 1, 1e-4) << i;
	// A translation moves points but not directions, so the normals have to stay as they were.
	std::vector<double> turned = reals_of(surface->get_array(Surface::ARRAY_NORMAL));
	ASSERT_EQ(turned.size(), normals.size());
	for (size_t i = 0; i < turned.size(); i++)
		EXPECT_NEAR(turned[i], normals[i], 1e-5) << i;
	// The matrix now lives in the vertices; left on the node as well, it would move the mesh
	// twice.
	EXPECT_TRUE(node->get_global_matrix().is_identity());
	Rect3 box = mesh->get_AABB();
	expect_box(node->get_local_AABB(), box.pos, box.size);
	// The corners span (0, 0, 0) to (1, 1, 1), so the moved box starts at the translation and
	// keeps its size.
	expect_box(box, Vector3(1, 2, 3), Vector3(1, 1, 1));
	expect_no_reports();
}

// Under a non-uniform scale a normal turned by the plain 3x3 part leans off
// its face; the inverse transpose keeps it perpendicular.
TEST_F(MeshEditingTest, ApplyGlobalMatrixKeepsNormalsPerpendicularUnderScale) {
	SurfaceTool tool(LIT);
	// The face slants between x and z, so stretching x changes its tilt. Leaving the rotation
	// aside, edge (1, 0, 1) becomes (2, 0, 1). The normal along (-1, 0, 1) turned plainly gives
	// (-2, 0, 1), whose dot product with the edge is -3; the inverse transpose gives (-0.5, 0, 1)
	// and a dot product of 0.
	const Vector3 a(0, 0, 0), b(1, 0, 1), c(0, 1, 0);
	Vector3 normal = Vector3::cross(b - a, c - a).get_normalized();
	for (const Vector3 &corner : { a, b, c }) {
		tool.set_normal(normal);
		tool.add_vertex(corner);
	}
	IRef<Surface> surface = tool.commit();
	mesh->add_surface(surface);
	Matrix4 stretch;
	stretch.load_scale(2, 1, 1);
	stretch.rotate(Vector3(0, 1, 0), 0.3);
	node->set_local_matrix(stretch);
	run("apply_global_matrix");
	Variant vertices = surface->get_array(Surface::ARRAY_VERTEX);
	Vector3 n = vector_at(surface->get_array(Surface::ARRAY_NORMAL), 0);
	EXPECT_NEAR(n.length(), 1, 1e-5);
	EXPECT_NEAR(n.dot(vector_at(vertices, 1) - vector_at(vertices, 0)), 0, 1e-5);
	EXPECT_NEAR(n.dot(vector_at(vertices, 2) - vector_at(vertices, 0)), 0, 1e-5);
	// A negated normal would pass the two perpendicular checks as well, so the sign is compared
	// with the winding of the transformed corners.
	EXPECT_GT(n.dot(Vector3::cross(vector_at(vertices, 1) - vector_at(vertices, 0), vector_at(vertices, 2) - vector_at(vertices, 0))), 0) << "still on the front side";
	expect_no_reports();
}

TEST_F(MeshEditingTest, FlipFacesTwiceRestoresEveryArray) {
	struct Case {
		const char *what;
		int format;
		bool indexed;
	};
	const Case cases[] = {
		{ "indexed", DRESSED, true },
		{ "not indexed, with UVs", DRESSED, false },
		{ "positions only", POSITIONS, false },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		// Emptied for each case, so the tool has only this case's surface to turn.
		mesh->set_surface_count(0);
		IRef<Surface> surface = make_surface(c.format, 0, c.indexed);
		mesh->add_surface(surface);
		auto reals = reals_of_surface(surface);
		auto ints = colors_and_indices(surface);
		run("flip_faces");
		// Either list may show the turn: with an index it can lie in the indices alone, and a
		// surface with positions only has nothing in the integer list. Without this check a tool
		// that did nothing would pass.
		EXPECT_TRUE(reals_of_surface(surface) != reals || colors_and_indices(surface) != ints) << "the faces turned";
		run("flip_faces");
		EXPECT_EQ(reals_of_surface(surface), reals);
		EXPECT_EQ(colors_and_indices(surface), ints);
	}
	expect_no_reports();
}

// Without an index the corners themselves swap: every attribute goes along
// with its position.
TEST_F(MeshEditingTest, FlipFacesKeepsAttributesWithTheirCorners) {
	IRef<Surface> surface = make_surface(DRESSED);
	mesh->add_surface(surface);
	Variant vertices = surface->get_array(Surface::ARRAY_VERTEX);
	Variant uvs = surface->get_array(Surface::ARRAY_TEX_UV_0);
	Variant colors = surface->get_array(Surface::ARRAY_COLOR);
	Variant normals = surface->get_array(Surface::ARRAY_NORMAL);
	run("flip_faces");
	Variant flipped_vertices = surface->get_array(Surface::ARRAY_VERTEX);
	Variant flipped_uvs = surface->get_array(Surface::ARRAY_TEX_UV_0);
	Variant flipped_colors = surface->get_array(Surface::ARRAY_COLOR);
	Variant flipped_normals = surface->get_array(Surface::ARRAY_NORMAL);
	// Entry i is the old place of the corner now at i. The first two corners of each triangle
	// trade places and the third stays: 0, 1, 2 becomes 1, 0, 2, and 3, 4, 5 becomes 4, 3, 5.
	const int moved[6] = { 1, 0, 2, 4, 3, 5 };
	for (int i = 0; i < 6; i++) {
		SCOPED_TRACE(i);
		EXPECT_TRUE(vector_at(flipped_vertices, i) == vector_at(vertices, moved[i]));
		EXPECT_TRUE(vector_at(flipped_normals, i) == vector_at(normals, moved[i]));
		// A UV takes two reals, so 2 * i + 1 is the second coordinate of corner i.
		EXPECT_EQ(flipped_uvs.array_get_real(2 * i + 1), uvs.array_get_real(2 * moved[i] + 1));
		EXPECT_EQ(flipped_colors.array_get_int(i), colors.array_get_int(moved[i]));
	}
	expect_no_reports();
}

TEST_F(MeshEditingTest, MergeSurfacesJoinsIndexedSurfacesIntoOne) {
	IRef<Surface> first = make_surface(DRESSED, 0, true);
	IRef<Surface> second = make_surface(DRESSED, 10, true);
	IRef<Material> material = renderer->create_material();
	first->set_material(material);
	// A different material, so the check below can tell that the joined surface takes the first
	// one's.
	second->set_material(renderer->create_material());
	mesh->add_surface(first);
	mesh->add_surface(second);
	// Merging writes out one vertex per index entry, which makes 6 + 6 = 12 here, although each
	// surface stores only 4.
	int expected_vertices = first->get_index_array_len() + second->get_index_array_len();
	ASSERT_LT(first->get_array_len(), first->get_index_array_len()) << "the fixture welds shared corners";
	Variant first_colors = first->get_array(Surface::ARRAY_COLOR);
	Variant first_indices = first->get_array(Surface::ARRAY_INDEX);

	run("merge_surfaces");
	ASSERT_EQ(mesh->get_surface_count(), 1);
	IRef<Surface> joined = mesh->get_surface(0);
	EXPECT_EQ(joined->get_array_len(), expected_vertices);
	EXPECT_FALSE(joined->get_format() & Surface::FORMAT_ARRAY_INDEX);
	EXPECT_EQ(joined->get_format(), DRESSED);
	EXPECT_EQ(joined->get_material().ptr(), material.ptr());
	Variant colors = joined->get_array(Surface::ARRAY_COLOR);
	// The first surface fills the start of the joined one in index order, so joined corner e must
	// have the colour of the vertex that index entry e named.
	for (int e = 0; e < first->get_index_array_len(); e++)
		EXPECT_EQ(colors.array_get_int(e), first_colors.array_get_int(first_indices.array_get_int(e))) << e;
	// The last corner comes from the second surface: x = 1 plus the offset of 10.
	EXPECT_NEAR(vector_at(joined->get_array(Surface::ARRAY_VERTEX), expected_vertices - 1).x, 11, 1e-4);

	// Unlike merge_surfaces, this keeps the surface already there and puts the joined one after
	// it.
	run("add_new_surface");
	EXPECT_EQ(mesh->get_surface_count(), 2);
	EXPECT_EQ(mesh->get_surface(1)->get_array_len(), expected_vertices);
	expect_no_reports();
}

TEST_F(MeshEditingTest, MergeLeavesTheMeshWhenSurfacesDoNotFit) {
	mesh->add_surface(make_surface(LIT));
	mesh->add_surface(make_surface(DRESSED));
	run("merge_surfaces");
	run("add_new_surface");
	// Both tools back out quietly: a merge would have left 1 surface and an added one would have
	// made 3.
	EXPECT_EQ(mesh->get_surface_count(), 2);
	expect_no_reports();

	mesh->set_surface_count(0);
	IRef<LyingSurface> lying = memnew(LyingSurface);
	lying->create(Surface::PRIMITIVE_TRIANGLES, POSITIONS | Surface::FORMAT_ARRAY_INDEX, 0, 3, 3);
	lying->set_array(Surface::ARRAY_VERTEX, reals({ 0, 0, 0, 1, 0, 0, 0, 1, 0 }));
	// With three vertices the valid indices are 0 to 2, so 3 is the first one outside.
	lying->indices = ints({ 0, 1, 3 });
	mesh->add_surface(lying);
	run("merge_surfaces");
	expect_single_report(MESH_FILE, "Condition ' !indices_inside_vertices ' failed.");
	EXPECT_EQ(mesh->get_surface_count(), 1);
	// The same object must still be in place, not a rebuilt surface that happens to keep the count
	// at 1.
	EXPECT_EQ(mesh->get_surface(0).ptr(), static_cast<Surface *>(lying.ptr()));
}

TEST_F(MeshEditingTest, CopyLastSurfaceDuplicatesIt) {
	// With no surface to copy, the tool does nothing and reports nothing.
	run("copy_last_surface");
	EXPECT_EQ(mesh->get_surface_count(), 0);
	IRef<Surface> surface = make_surface(DRESSED, 0, true);
	mesh->add_surface(surface);
	run("copy_last_surface");
	ASSERT_EQ(mesh->get_surface_count(), 2);
	IRef<Surface> copy = mesh->get_surface(1);
	EXPECT_NE(copy.ptr(), surface.ptr());
	EXPECT_EQ(copy->get_format(), surface->get_format());
	EXPECT_EQ(copy->get_index_array_len(), surface->get_index_array_len());
	EXPECT_EQ(reals_of_surface(copy), reals_of_surface(surface));
	EXPECT_EQ(colors_and_indices(copy), colors_and_indices(surface));
	expect_no_reports();
}

TEST_F(MeshEditingTest, EveryToolStopsWithoutALevelZeroMesh) {
	node->set_mesh(IRef<Mesh>());
	// A mesh on level 1 must not be used in place of the missing level zero.
	node->set_mesh(mesh, 1);
	// Gives apply_global_matrix something to lose: had it reset the node before checking for a
	// mesh, the matrix would be identity at the end.
	node->set_local_matrix(translation(1, 0, 0));
	for (const char *method : { "apply_global_matrix", "flip_faces", "merge_surfaces", "add_new_surface", "copy_last_surface" }) {
		SCOPED_TRACE(method);
		run(method);
		expect_single_report(MESH_FILE, "Condition ' !mesh[lod_level] ' failed.");
	}
	EXPECT_FALSE(node->get_global_matrix().is_identity());
	EXPECT_EQ(mesh->get_surface_count(), 0);
}

} // namespace
