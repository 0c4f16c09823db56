#include "render_test_support.h"

#include "render/surface_tool.h"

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

} // namespace
