#include "render_test_support.h"

#include "render/surface_tool.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using SurfaceToolTest = RenderTest;

TEST_F(SurfaceToolTest, LayersFollowTheFormat) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_TEX_UV_1);
	tool.set_uv(Vector3(1, 2, 0), 1);
	tool.set_uv(Vector3(1, 2, 0), 0);
	expect_no_reports();
	tool.set_uv(Vector3(), 2);
	expect_single_report("render/surface_tool.cpp", "Index p_layer out of size (last_uv.size()).");
	tool.set_normal(Vector3(0, 1, 0));
	expect_single_report("render/surface_tool.cpp", "Condition ' last_normal.size()<1 ' failed.");
	SurfaceTool normals(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_BINORMAL);
	normals.set_binormal(Vector3(1, 0, 0));
	normals.set_tangent(Vector3(1, 0, 0));
	expect_single_report("render/surface_tool.cpp", "Condition ' last_normal.size()<3 ' failed.");
	normals.set_custom(0, 1);
	expect_single_report("render/surface_tool.cpp", "Index p_layer out of size (last_custom.size()).");
}

TEST_F(SurfaceToolTest, PositionsSnapToATenThousandth) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX);
	tool.add_vertex(Vector3(0.00004, 0, 0));
	tool.add_vertex(Vector3(0.00006, 0, 0));
	EXPECT_EQ(tool.get_vertices().get(0).vertex.x, 0.0f);
	EXPECT_NEAR(tool.get_vertices().get(1).vertex.x, 0.0001, 1e-9);
}

// Snapping keeps Vector3::snap's result bit for bit everywhere: signs,
// exact multiples and halves of the step, values past 2^28 steps, values
// below one step, and a sweep of float bit patterns across the ranges
// content uses.
TEST_F(SurfaceToolTest, PositionsSnapBitForBitAsVector3Snaps) {
	std::vector<float> values = { 0.0f, -0.0f, 0.00005f, -0.00005f, 0.00015f, 0.0001f, -0.0001f, 1e-30f, -1e-30f,
		1.0f, -1.0f, 0.5f, 12.34565f, -12.34565f, 26843.5f, 26843.6f, -26843.6f, 1e5f, -123456.7f, 3e38f, -3e38f,
		std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
	for (Uint32 bits = 0x30000000; bits < 0x48000000; bits += 0x1003) { // about 1e-9 to 131072
		float f;
		memcpy(&f, &bits, sizeof(f));
		values.push_back(f);
		values.push_back(-f);
	}
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX);
	for (float v : values)
		tool.add_vertex(Vector3(v, -v, v * 0.37f));
	const DVector<SurfaceTool::Vertex> &stored = tool.get_vertices();
	ASSERT_EQ(stored.size(), int(values.size()));
	for (int i = 0; i < stored.size(); i++) {
		Vector3 expected(values[i], -values[i], values[i] * 0.37f);
		expected.snap(0.0001);
		Vector3 got = stored.get(i).vertex;
		ASSERT_EQ(memcmp(&got, &expected, sizeof(Vector3)), 0) << values[i] << " gave " << got.x << ", " << got.y << ", " << got.z;
	}
}

// Two triangles sharing an edge weld into four vertices; colour does not
// keep vertices apart (the first one's stays), a normal does.
TEST_F(SurfaceToolTest, IndexWeldsEqualVerticesInOrder) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_TEX_UV_0);
	const Vector3 corners[6] = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(1, 1, 0) };
	tool.set_normal(Vector3(0, 0, 1));
	for (int i = 0; i < 6; i++) {
		tool.set_color(Color(i * 40, 0, 0));
		tool.set_uv(Vector3(corners[i].x, corners[i].y, 0));
		tool.add_vertex(corners[i] + Vector3(0.000001 * i, 0, 0));
	}
	tool.set_normal(Vector3(0, 0, -1));
	tool.add_vertex(Vector3(0, 0, 0)); // the first position, another normal
	tool.index();
	EXPECT_EQ(tool.get_vertices().size(), 5);
	std::vector<int> indices;
	for (int i = 0; i < tool.get_index_array().size(); i++)
		indices.push_back(tool.get_index_array()[i]);
	EXPECT_EQ(indices, (std::vector<int>{ 0, 1, 2, 2, 1, 3, 4 }));
	EXPECT_EQ(tool.get_vertices().get(2).color.r, 80); // the first colour stays
	EXPECT_TRUE(tool.get_format() & Surface::FORMAT_ARRAY_INDEX);
	expect_no_reports();
	tool.index();
	expect_single_report("render/surface_tool.cpp", "Condition ' format & Surface::FORMAT_ARRAY_INDEX ' failed.");
	EXPECT_EQ(tool.get_vertices().size(), 5);
}

TEST_F(SurfaceToolTest, CommitFillsEveryArray) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_TEX_UV_0 | Surface::FORMAT_ARRAY_WEIGHTS);
	const Uint8 weights[8] = { 1, 255, 2, 0, 3, 0, 4, 0 };
	tool.set_weights(weights);
	tool.set_color(Color(255, 128, 0, 200)); // alpha past 127 packs unsigned
	for (int i = 0; i < 3; i++) {
		tool.set_uv(Vector3(i, 2 * i, 9));
		tool.add_vertex(Vector3(i, 0, 1));
	}
	IRef<Surface> surface = tool.commit();
	ASSERT_FALSE(surface.is_null());
	EXPECT_EQ(surface->get_array_len(), 3);
	EXPECT_EQ(reals_of(surface->get_array(Surface::ARRAY_VERTEX)), (std::vector<double>{ 0, 0, 1, 1, 0, 1, 2, 0, 1 }));
	EXPECT_EQ(reals_of(surface->get_array(Surface::ARRAY_TEX_UV_0)), (std::vector<double>{ 0, 0, 1, 2, 2, 4 }));
	EXPECT_EQ(Uint32(surface->get_array(Surface::ARRAY_COLOR).array_get_int(2)), 0xC8FF8000u);
	EXPECT_EQ(surface->get_array(Surface::ARRAY_WEIGHTS).array_get_byte(9), 255);
	EXPECT_TRUE(surface->has_alpha());
	EXPECT_FALSE(same(surface, tool.commit())); // the tool is kept and commits again
	expect_no_reports();
}

TEST_F(SurfaceToolTest, IndexFormatWithoutIndexingCommitsNothing) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_INDEX);
	tool.add_vertex(Vector3());
	EXPECT_TRUE(tool.commit().is_null());
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "p_index_array_len==NO_INDEX_ARRAY", "Condition ' index_array.size()==0 ' failed. returned: IRef<Surface>()" }));
}

TEST_F(SurfaceToolTest, CommittedIndexedSurfaceDrawsTheSameTriangles) {
	SurfaceTool tool(Surface::FORMAT_ARRAY_VERTEX);
	for (int i = 0; i < 300; i++)
		tool.add_vertex(Vector3(i % 7, i % 5, i % 3));
	IRef<Mesh> plain = r()->create_mesh();
	plain->add_surface(tool.commit());
	tool.index();
	EXPECT_EQ(tool.get_vertices().size(), 105);
	IRef<Mesh> indexed = r()->create_mesh();
	indexed->add_surface(tool.commit());
	DVector<Face3> a = plain->get_faces(), b = indexed->get_faces();
	ASSERT_EQ(a.size(), b.size());
	for (int i = 0; i < a.size(); i++)
		for (int k = 0; k < 3; k++)
			EXPECT_TRUE(a[i].vertex[k] == b[i].vertex[k]);
	expect_no_reports();
}

// Added vertices wait apart from the stored array until it is read; every
// way through (reserved or not, read before welding or not, a tool made
// with vertices) must give the same vertices and indices, every attribute
// kept, as one array that grows by one element per vertex.
class SurfaceToolPaths : public RenderTest {
protected:
	static const int FORMAT = Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_COLOR | Surface::FORMAT_ARRAY_TEX_UV_1 | Surface::FORMAT_ARRAY_WEIGHTS | Surface::FORMAT_ARRAY_CUSTOM_0;

	// Corner i of a strip of quads: every corner but the first two of a
	// quad repeats an earlier one, with its own colour, weights and custom
	// value (which welding does not compare).
	static void add_corner(SurfaceTool &r_tool, int p_corner) {
		static const int quad[6] = { 0, 1, 2, 2, 1, 3 };
		int q = p_corner / 6, c = quad[p_corner % 6];
		Uint8 weights[8] = { Uint8(p_corner), 255, 1, 0, 0, 0, 0, 0 };
		r_tool.set_weights(weights);
		r_tool.set_color(Color(p_corner % 256, 2, 3, 4));
		r_tool.set_normal(Vector3(0, 0, 1));
		r_tool.set_uv(Vector3(c & 1, c >> 1, 0), 1);
		r_tool.set_custom(0, p_corner * 10);
		r_tool.add_vertex(Vector3(q + (c & 1), c >> 1, 0));
	}

	static std::string describe(const SurfaceTool &p_tool) {
		std::string text;
		for (int i = 0; i < p_tool.get_vertices().size(); i++) {
			SurfaceTool::Vertex v = p_tool.get_vertices().get(i);
			char line[256];
			snprintf(line, sizeof(line), "%a %a %a c%u n%d:%a u%d:%a,%a x%d:%d w%d\n", v.vertex.x, v.vertex.y, v.vertex.z, unsigned(v.color.to_32()), v.normals.size(), v.normals.size() ? v.normals[0].z : 0.0f, v.uvs.size(), v.uvs.size() > 1 ? v.uvs[1].x : -1.0f, v.uvs.size() > 1 ? v.uvs[1].y : -1.0f, v.custom.size(), v.custom.size() ? int(v.custom[0].get_int()) : -1, v.weights[0]);
			text += line;
		}
		text += "indices";
		for (int i = 0; i < p_tool.get_index_array().size(); i++)
			text += " " + std::to_string(p_tool.get_index_array()[i]);
		return text;
	}
};

TEST_F(SurfaceToolPaths, EveryWayThroughGivesTheSameVertices) {
	const int CORNERS = 600;
	SurfaceTool reference(FORMAT);
	for (int i = 0; i < CORNERS; i++)
		add_corner(reference, i);
	EXPECT_EQ(reference.get_vertices().size(), CORNERS);
	std::string all_added = describe(reference);
	reference.index();
	std::string welded = describe(reference);
	EXPECT_EQ(reference.get_vertices().size(), 4 * (CORNERS / 6)); // quads share positions, not texture coordinates

	SurfaceTool reserved(FORMAT);
	reserved.reserve(CORNERS / 2); // too few: the rest still grows
	for (int i = 0; i < CORNERS; i++)
		add_corner(reserved, i);
	reserved.index();
	EXPECT_EQ(describe(reserved), welded);

	SurfaceTool read_between(FORMAT);
	for (int i = 0; i < CORNERS; i++) {
		add_corner(read_between, i);
		if (i % 97 == 0) {
			ASSERT_EQ(read_between.get_vertices().size(), i + 1); // the stored array has every vertex so far
		}
	}
	read_between.index();
	EXPECT_EQ(describe(read_between), welded);

	SurfaceTool first_half(FORMAT);
	for (int i = 0; i < CORNERS / 2; i++)
		add_corner(first_half, i);
	SurfaceTool continued(FORMAT, first_half.get_vertices());
	for (int i = CORNERS / 2; i < CORNERS; i++)
		add_corner(continued, i);
	EXPECT_EQ(describe(continued), all_added);
	continued.index();
	EXPECT_EQ(describe(continued), welded);
	expect_no_reports();
}

TEST_F(SurfaceToolPaths, VerticesAddedAfterWeldingFollowTheUniqueOnes) {
	SurfaceTool tool(FORMAT);
	for (int i = 0; i < 6; i++)
		add_corner(tool, i);
	tool.index();
	add_corner(tool, 6);
	ASSERT_EQ(tool.get_vertices().size(), 5);
	EXPECT_EQ(tool.get_vertices().get(4).vertex.x, 1.0f); // corner 6 starts the second quad
	EXPECT_EQ(tool.get_vertices().get(4).weights[0], 6);
	IRef<Surface> surface = tool.commit();
	ASSERT_FALSE(surface.is_null());
	EXPECT_EQ(surface->get_array_len(), 5);
	expect_no_reports();
}

} // namespace
