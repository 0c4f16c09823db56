/*
 * Round-trips a small grid through the assimp command-line tool and checks that the importer gives
 * back the same geometry. The test writes the OBJ text and the triangles it expects in the same
 * loop, has assimp turn the OBJ into COLLADA, imports that and reads the one surface's arrays back
 * into triangles. Both lists go through canonical() before near() compares them, so neither the
 * order of triangles nor the starting corner matters.
 */
#include "collada_test_support.h"

#include <algorithm>
#include <array>

namespace {

typedef std::array<double, 5> Corner; // x, y, z, u, v as the engine stores them
typedef std::array<Corner, 3> Triangle;

// The same triangle whatever corner it starts at: the smallest corner first.
Triangle canonical(Triangle p_triangle) {
	// Rotating keeps the cyclic order, so a triangle wound the other way still compares as
	// different.
	std::rotate(p_triangle.begin(), std::min_element(p_triangle.begin(), p_triangle.end()), p_triangle.end());
	return p_triangle;
}

bool near(const Triangle &p_a, const Triangle &p_b) {
	// Corners are compared by position, so both triangles must be canonical. The tolerance covers
	// the OBJ's six printed digits: 1/3 is written as 0.333333, about 3.3e-7 off.
	for (int c = 0; c < 3; c++)
		for (int i = 0; i < 5; i++)
			if (std::fabs(p_a[c][i] - p_b[c][i]) > 1e-6)
				return false;
	return true;
}

void collect_meshes(const IRef<Node> &p_node, std::vector<IRef<Mesh> > &r_meshes) {
	IRef<MeshNode> mesh_node = p_node->is_type("MeshNode") ? IRef<MeshNode>(p_node) : IRef<MeshNode>();
	if (!mesh_node.is_null() && !mesh_node->get_mesh().is_null())
		r_meshes.push_back(mesh_node->get_mesh());
	for (int i = 0; i < p_node->get_child_count(); i++)
		collect_meshes(p_node->get_child_by_index(i), r_meshes);
}

} // namespace

// A grid written as OBJ and exported by another tool's COLLADA writer comes
// back with the same triangles (winding turned), positions and flipped UVs.
TEST_F(ColladaTest, AGridExportedByAssimpImportsWithTheSameTriangles) {
	const int side = 3;
	std::ofstream obj(tmp / "grid.obj");
	for (int y = 0; y <= side; y++)
		for (int x = 0; x <= side; x++)
			obj << "v " << x * 0.5 << " " << y * 0.25 << " " << (x + y) * 0.125 << "\nvt " << double(x) / side << " " << double(y) / (side + 1) << "\n";
	std::vector<Triangle> expected;
	auto corner = [&](int p_x, int p_y) {
		return Corner{ p_x * 0.5, p_y * 0.25, (p_x + p_y) * 0.125, double(p_x) / side, 1.0 - double(p_y) / (side + 1) };
	};
	for (int y = 0; y < side; y++) {
		for (int x = 0; x < side; x++) {
			// OBJ indices start at 1 and a row holds side + 1 = 4 vertices. For x = 1, y = 2, a is
			// 10 and a + side + 2 is 15, the vertex at (2, 3).
			int a = y * (side + 1) + x + 1;
			obj << "f " << a << "/" << a << " " << a + 1 << "/" << a + 1 << " " << a + side + 2 << "/" << a + side + 2 << "\n";
			// The engine winds the other way round.
			expected.push_back(canonical({ corner(x, y), corner(x + 1, y + 1), corner(x + 1, y) }));
		}
	}
	// Closing flushes the text to disk before assimp reads it.
	obj.close();
	ASSERT_EQ(system(("assimp export '" + (tmp / "grid.obj") + "' '" + (tmp / "grid.dae") + "' > /dev/null 2>&1").c_str()), 0);
	IRef<SceneNode> root = Collada::import_scene(String::from_utf8((tmp / "grid.dae").c_str()));
	ASSERT_FALSE(root.is_null());
	expect_no_reports();
	std::vector<IRef<Mesh> > meshes;
	collect_meshes(root, meshes);
	ASSERT_EQ(meshes.size(), 1u);
	IRef<Surface> surface = meshes[0]->get_surface(0);
	std::vector<double> positions = reals_of(surface->get_array(Surface::ARRAY_VERTEX));
	std::vector<double> uvs = reals_of(surface->get_array(Surface::ARRAY_TEX_UV_0));
	std::vector<int> indices = ints_of(surface->get_array(Surface::ARRAY_INDEX));
	ASSERT_EQ(indices.size(), expected.size() * 3);
	std::vector<Triangle> got;
	for (size_t t = 0; t < indices.size(); t += 3) {
		Triangle triangle;
		for (int c = 0; c < 3; c++) {
			int v = indices[t + c];
			triangle[c] = Corner{ positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2], uvs[v * 2], uvs[v * 2 + 1] };
		}
		got.push_back(canonical(triangle));
	}
	for (const Triangle &e : expected)
		EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const Triangle &g) { return near(e, g); }));
}
