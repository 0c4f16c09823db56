/*
 * Checks what MapRender draws for a Map: which cells, in which order, with which mesh and
 * material, and the overlays added in edit mode. A drawing test fills a map, adds a render for it
 * to the scene, then calls the spatial object's draw callback directly with a camera and culling
 * planes. The recording renderer keeps the mesh draws beside the text of the calls, and the tests
 * compare these lists exactly, so a changed drawing order fails them too. MapRenderTest installs
 * that renderer and a shared box theme; MapOverlayTest adds a map in edit mode.
 */
#include "game3/level_world_test_support.h"

#include <algorithm>
#include <sstream>

using namespace Zennavold;

namespace {

// Keeps, for every render_mesh, where it was drawn and with what.
class CellRecordingRenderer : public IndexedRecordingRenderer {
public:
	// The pointers hold no reference and serve for comparison with ptr(), so the mesh or material
	// must be kept alive elsewhere.
	struct Draw {
		Vector3 at; // the world matrix's origin
		const Mesh *mesh;
		const Material *material;
	};
	std::vector<Draw> draws;

	void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) override {
		// The matrix is read here because it is the one set for this mesh. Only its origin is
		// kept; a test of the rotation has to ask the renderer for the matrix.
		draws.push_back({ render_get_matrix(MATRIX_WORLD).get_translation(), p_mesh.ptr(), p_material.ptr() });
		IndexedRecordingRenderer::render_mesh(p_mesh, p_skeleton, p_material);
	}
};

const float CS = 2, FH = 2;

class MapRenderTest : public LevelWorldTest {
protected:
	IRef<Mesh> model, editor_model;
	int box = -1; // a box theme with a model

	void SetUp() override {
		LevelWorldTest::SetUp();
		// The base fixture has already made a renderer, so that one is freed before the pointer is
		// replaced. The meshes and the theme come after, since they are made with the new one.
		memdelete(renderer);
		renderer = memnew(CellRecordingRenderer);
		model = renderer->create_mesh();
		editor_model = renderer->create_mesh();
		box = add_theme(Map::TYPE_BOX, IRef<Volume>(), model);
	}
	void TearDown() override {
		// The meshes came from the renderer, so these references go before the base class tears
		// down.
		model = IRef<Mesh>();
		editor_model = IRef<Mesh>();
		LevelWorldTest::TearDown();
	}
	// The cast holds only because SetUp put a CellRecordingRenderer there; nothing checks the type
	// at run time.
	CellRecordingRenderer *cells() const { return static_cast<CellRecordingRenderer *>(renderer); }

	IRef<Map> make_map(int p_floors, int p_columns, int p_rows) {
		IRef<Map> map = memnew(Map(FH, CS, p_floors, p_columns, p_rows));
		map->set_map_data(data);
		return map;
	}
	static void fill_floor(const IRef<Map> &p_map, int p_floor, int p_theme) {
		for (int c = 0; c < p_map->get_column_count(); c++)
			for (int r = 0; r < p_map->get_row_count(); r++)
				p_map->set_cell(p_floor, c, r, cell_of(p_theme));
	}
	// One draw of the level from a camera at p_camera (its world matrix)
	// with the given culling planes, in world space.
	void draw(const IRef<MapRender> &p_render, const Vector3 &p_camera, const std::vector<Plane> &p_planes = {}) {
		SpatialRenderData data;
		Matrix4 camera;
		camera.load_translate(p_camera);
		// The render is given the inverse of the camera's world matrix, so the tests can state
		// plain world positions.
		data.inv_camera_matrix = camera.inverse();
		// With no planes nothing is culled, which is how a test sees the whole map.
		for (const Plane &plane : p_planes)
			data.frustum_planes.push_back(plane);
		// Draws of an earlier pass are dropped, so a second draw in the same test is counted from
		// zero.
		cells()->draws.clear();
		renderer->take();
		object_of(p_render)->draw.call(data);
	}
	// "floor/row/column" of each cell model drawn, in order.
	std::vector<std::string> drawn_cells() const {
		std::vector<std::string> out;
		for (const CellRecordingRenderer::Draw &d : cells()->draws) {
			std::ostringstream line;
			// Undoes the placement of a cell, whose origin is at its middle in x and z and at its
			// bottom in y. An origin of (3, 0, 5) gives floor 0 / 2 = 0, row (5 - 1) / 2 = 2 and
			// column (3 - 1) / 2 = 1, so "0/2/1".
			line << int(d.at.y / FH) << "/" << int((d.at.z - CS / 2) / CS) << "/" << int((d.at.x - CS / 2) / CS);
			out.push_back(line.str());
		}
		return out;
	}
	std::vector<std::string> primitives() const {
		std::vector<std::string> out;
		// The space after the name counts: without it render_primitive_set_material would match
		// too.
		for (const std::string &call : renderer->calls)
			if (call.compare(0, 17, "render_primitive ") == 0)
				out.push_back(call);
		return out;
	}
};

TEST_F(MapRenderTest, AFloorSeenWholeIsScannedTopRowFirstAndLeftToRight) {
	IRef<Map> map = make_map(1, 3, 3);
	fill_floor(map, 0, box);
	IRef<MapRender> render = add_render(map);
	draw(render, Vector3(3, 1, 3));
	EXPECT_EQ(drawn_cells(), (std::vector<std::string>{ "0/2/0", "0/2/1", "0/2/2", "0/1/0", "0/1/1", "0/1/2", "0/0/0", "0/0/1", "0/0/2" }));
	for (const CellRecordingRenderer::Draw &d : cells()->draws) {
		EXPECT_EQ(d.mesh, model.ptr());
		EXPECT_EQ(d.material, nullptr);
	}
	expect_no_reports();
}

// Planes keep y <= 3 (7 with the two-cell margin) and the left half of a
// 10-column floor: rows and columns outside are not visited, and floors
// are walked from the camera's outward until one is out of view.
TEST_F(MapRenderTest, FloorsAreWalkedOutwardFromTheCameraUntilOneIsHidden) {
	IRef<Map> map = make_map(6, 10, 2);
	for (int f = 0; f < 6; f++)
		map->set_cell(f, 0, 0, cell_of(box));
	IRef<MapRender> render = add_render(map);
	std::vector<Plane> below_y3 = { Plane(Vector3(0, 1, 0), 3) };
	// Height 4.5 lies on floor 2, as 4.5 / 2 is 2.25. The walk takes that floor, goes down to 0
	// and then up from 3. Floor 3 starts at y 6, inside the widened limit of 7; floor 4 starts at
	// 8 and ends the walk.
	draw(render, Vector3(1, 4.5, 1), below_y3);
	EXPECT_EQ(drawn_cells(), (std::vector<std::string>{ "2/0/0", "1/0/0", "0/0/0", "3/0/0" }));
	// A camera below the map starts at floor 0, so there is only the way up.
	draw(render, Vector3(1, -10, 1), below_y3);
	EXPECT_EQ(drawn_cells(), (std::vector<std::string>{ "0/0/0", "1/0/0", "2/0/0", "3/0/0" }));
	// Height 11 lies on floor 5, the top one, and no plane hides anything, so the six floors come
	// out downward.
	draw(render, Vector3(1, 11, 1));
	EXPECT_EQ(drawn_cells(), (std::vector<std::string>{ "5/0/0", "4/0/0", "3/0/0", "2/0/0", "1/0/0", "0/0/0" }));
	expect_no_reports();
}

TEST_F(MapRenderTest, ColumnsOutsideTheWidenedFrustumAreSkipped) {
	IRef<Map> map = make_map(1, 10, 1);
	fill_floor(map, 0, box);
	IRef<MapRender> render = add_render(map);
	// x <= 6, widened to x <= 10: columns 0..4 are covered, 5 is the
	// crossing's column and is drawn too.
	draw(render, Vector3(1, 1, 1), { Plane(Vector3(1, 0, 0), 6) });
	// Column 6 starts at x 12, beyond the widened limit, and is the first one left out.
	EXPECT_EQ(drawn_cells(), (std::vector<std::string>{ "0/0/0", "0/0/1", "0/0/2", "0/0/3", "0/0/4", "0/0/5" }));
}

TEST_F(MapRenderTest, FarCellsDrawTheirBundleOnceWithTheFirstCellsOverride) {
	IRef<Map> map = make_map(1, 3, 3);
	fill_floor(map, 0, box);
	map->generate_bundles();
	IRef<MapRender> render = add_render(map);
	map->set_edit_mode(true);
	map->refresh_bundles();
	IRef<Material> cell_material = renderer->create_material(), floor_material = renderer->create_material();
	// Column 0 of row 2 is where the scan of this floor begins, so this cell brings the bundle in.
	// Its own material wins over the floor's, and the bundle is drawn with it.
	map->edit_set_current_cell(0, 0, 2, 1, 1);
	map->edit_set_current_cell_material(cell_material);
	map->edit_set_current_floor_material(floor_material);
	map->edit_set_grid_visible(false);
	draw(render, Vector3(3, 0, -200));
	ASSERT_EQ(cells()->draws.size(), 1u);
	EXPECT_EQ(cells()->draws[0].mesh, map->get_bundles()[0].mesh.ptr());
	EXPECT_EQ(cells()->draws[0].material, cell_material.ptr());
	// Another pass draws the bundle again.
	draw(render, Vector3(3, 0, -200));
	EXPECT_EQ(cells()->draws.size(), 1u);
}

// The bundle of cell (0, 0, 0) is centred at (10, 10, 10).
TEST_F(MapRenderTest, BundlesTakeOverAtFortyUnits) {
	IRef<Map> map = make_map(1, 3, 3);
	map->set_cell(0, 0, 0, cell_of(box));
	map->generate_bundles();
	IRef<MapRender> render = add_render(map);
	// The distance is exactly 40, which already counts as far.
	draw(render, Vector3(10, 10, -30));
	ASSERT_EQ(cells()->draws.size(), 1u);
	EXPECT_EQ(cells()->draws[0].mesh, map->get_bundles()[0].mesh.ptr());
	// At 39.9 the cell is drawn with its own model, although its bundle still exists.
	draw(render, Vector3(10, 10, -29.9));
	ASSERT_EQ(cells()->draws.size(), 1u);
	EXPECT_EQ(cells()->draws[0].mesh, model.ptr());
}

TEST_F(MapRenderTest, EditorModelsDrawOnlyWhilePathsAreVisible) {
	IRef<Map> map = make_map(1, 3, 3);
	// Both cells stand in row 1, so column 1 with the editor model is drawn before column 2. This
	// theme also has an ordinary model, the same mesh as the box's.
	map->set_cell(0, 1, 1, cell_of(add_theme(Map::TYPE_FLOOR_NONE, IRef<Volume>(), model, editor_model)));
	map->set_cell(0, 2, 1, cell_of(box));
	IRef<MapRender> render = add_render(map);
	map->set_edit_mode(true);
	map->edit_set_grid_visible(false);
	draw(render, Vector3(3, 1, 3));
	ASSERT_EQ(cells()->draws.size(), 2u);
	EXPECT_EQ(cells()->draws[0].mesh, editor_model.ptr());
	EXPECT_EQ(cells()->draws[1].mesh, model.ptr());
	map->edit_set_path_visible(false);
	draw(render, Vector3(3, 1, 3));
	// The count matters here: the two themes share a model, so a second draw would be the path
	// cell falling back to it.
	ASSERT_EQ(cells()->draws.size(), 1u);
	EXPECT_EQ(cells()->draws[0].mesh, model.ptr());
}

TEST_F(MapRenderTest, CellsTurnAboutTheirCentreAndBadThemesDrawNothing) {
	IRef<Map> map = make_map(1, 3, 3);
	map->set_cell(0, 1, 2, cell_of(box, 1));
	// No theme has the number 999; the lookup is reported by the map data and the cell is passed
	// over.
	map->set_cell(0, 2, 2, cell_of(999));
	IRef<MapRender> render = add_render(map);
	draw(render, Vector3(3, 1, 3));
	ASSERT_EQ(cells()->draws.size(), 1u);
	// The renderer still holds the turned cell's matrix. Column 1 and row 2 put the centre at x 1
	// * 2 + 1 = 3 and z 2 * 2 + 1 = 5, and the 1 given to cell_of turns the cell's z axis to world
	// x.
	Matrix4 world = renderer->render_get_matrix(Renderer::MATRIX_WORLD);
	EXPECT_NEAR(world.get_translation().distance_to(Vector3(3, 0, 5)), 0, 1e-5);
	EXPECT_NEAR(world.get_z().distance_to(Vector3(1, 0, 0)), 0, 1e-5);
	ASSERT_FALSE(reports().empty());
	EXPECT_EQ(reports()[0].file, MAP_DATA_FILE);
}

TEST_F(MapRenderTest, VisibleFalseEmptiesTheSpatialBoxUntilSetTrue) {
	IRef<Map> map = make_map(2, 3, 4);
	IRef<MapRender> render = add_render(map);
	// Three columns, two floors and four rows of size 2 make a box of 6 by 4 by 8.
	expect_box(object_of(render)->box, Vector3(), Vector3(6, 4, 8));
	expect_box(render->get_static_volume(), Vector3(), Vector3(6, 4, 8));
	render->set("visible", false);
	expect_box(object_of(render)->box, Vector3(), Vector3());
	render->set("visible", true);
	expect_box(object_of(render)->box, Vector3(), Vector3(6, 4, 8));
	Matrix4 moved;
	render->set_global_matrix(moved.load_translate(10, 0, 0));
	expect_box(object_of(render)->box, Vector3(10, 0, 0), Vector3(6, 4, 8));
}

TEST_F(MapRenderTest, NoSpatialObjectIsReportedAndTheBodyStillWorks) {
	// Has to be set before the render is added, since that is when it asks for its spatial object.
	indexer().refuse_objects = true;
	IRef<Map> map = make_map(1, 3, 3);
	IRef<MapRender> render = add_render(map);
	expect_single_report(MAP_RENDER_FILE, "Condition ' !so ' failed.");
	EXPECT_EQ(render->get_collision_body()->get_physics(), world());
}

class MapOverlayTest : public MapRenderTest {
protected:
	IRef<Map> map;
	IRef<MapRender> render;

	void SetUp() override {
		MapRenderTest::SetUp();
		map = make_map(2, 10, 10);
		render = add_render(map);
		map->set_edit_mode(true);
		// These two colours differ from the grid's black and the outline's red, so the tests can
		// find the cursor and the selection by colour text alone.
		map->edit_set_cursor_color(Color(1, 2, 3, 255));
		map->edit_set_selection_color(Color(4, 5, 6, 255));
	}
	void TearDown() override {
		// The render goes before its map, and both before the base class tears down.
		render = IRef<MapRender>();
		map = IRef<Map>();
		MapRenderTest::TearDown();
	}
	bool has_primitive_with(const std::string &p_color) const {
		// A named copy is needed because primitives returns by value: begin and end taken from two
		// calls would belong to different vectors.
		std::vector<std::string> all = primitives();
		return std::any_of(all.begin(), all.end(), [&](const std::string &p) { return p.find(p_color) != std::string::npos; });
	}
};

TEST_F(MapOverlayTest, GridAndCursorQuadsOnTheActiveFloor) {
	map->edit_set_current_cell(0, 5, 7, 3, 1);
	draw(render, Vector3(10, 1, 10));
	std::vector<std::string> quads = primitives();
	ASSERT_GE(quads.size(), 2u);
	EXPECT_EQ(quads[0], "render_primitive 4 (0,0,0) (20,0,0) (20,0,20) (0,0,20) (0,0,0,255) (0,0,0,255) (0,0,0,255) (0,0,0,255)");
	// The cursor is three columns wide and centred on column 5, so it covers columns 4 to 6: x
	// from 4 * 2 = 8 to 7 * 2 = 14. Its one row, 7, gives z 14 to 16.
	EXPECT_EQ(quads[1], "render_primitive 4 (8,0,14) (14,0,14) (14,0,16) (8,0,16) (1,2,3,255) (1,2,3,255) (1,2,3,255) (1,2,3,255)");
	// The grid sits 0.1 above the floor; the outline is at the floor.
	EXPECT_FALSE(has_primitive_with("(4,5,6,255)"));
}

TEST_F(MapOverlayTest, SelectionIsDrawnOnlyOnItsFloorAndWhenComplete) {
	map->edit_set_selection(0, 1, 2, 3, 4);
	draw(render, Vector3(10, 1, 10));
	std::vector<std::string> quads = primitives();
	ASSERT_GE(quads.size(), 3u);
	// Both corners are inclusive: columns 1 to 3 cover x 2 to (3 + 1) * 2 = 8, rows 2 to 4 cover z
	// 4 to 10.
	EXPECT_EQ(quads[2], "render_primitive 4 (2,0,4) (8,0,4) (8,0,10) (2,0,10) (4,5,6,255) (4,5,6,255) (4,5,6,255) (4,5,6,255)");
	map->edit_set_selection(1, 1, 2, 3, 4);
	draw(render, Vector3(10, 1, 10));
	EXPECT_FALSE(has_primitive_with("(4,5,6,255)"));
	// A corner of -1 marks a selection that is not complete.
	map->edit_set_selection(0, -1, 2, 3, 4);
	draw(render, Vector3(10, 1, 10));
	EXPECT_FALSE(has_primitive_with("(4,5,6,255)"));
	EXPECT_TRUE(has_primitive_with("(1,2,3,255)")) << "the cursor is still drawn";
}

TEST_F(MapOverlayTest, OutlineIsRedLinesWithTheIndicatorMaterial) {
	draw(render, Vector3(10, 1, 10));
	std::vector<std::string> calls = renderer->calls;
	std::vector<std::string> lines;
	for (const std::string &p : primitives())
		if (p.compare(0, 18, "render_primitive 2") == 0)
			lines.push_back(p);
	// Each line runs from the previous corner to the next, so the first one starts at the last
	// corner, (0,0,20).
	EXPECT_EQ(lines, (std::vector<std::string>{
			"render_primitive 2 (0,0,20) (0,0,0) (255,0,0,255) (255,0,0,255)",
			"render_primitive 2 (0,0,0) (20,0,0) (255,0,0,255) (255,0,0,255)",
			"render_primitive 2 (20,0,0) (20,0,20) (255,0,0,255) (255,0,0,255)",
			"render_primitive 2 (20,0,20) (0,0,20) (255,0,0,255) (255,0,0,255)" }));
	auto first_line = std::find(calls.begin(), calls.end(), lines[0]);
	// Guards the two steps back below, which would otherwise leave the vector.
	ASSERT_TRUE(first_line - calls.begin() >= 2);
	EXPECT_EQ(*(first_line - 1), "render_primitive_set_material");
	EXPECT_EQ(*(first_line - 2), "render_set_matrix 2");
	EXPECT_FALSE(renderer->get_indicator_material().is_null());
}

TEST_F(MapOverlayTest, EnteringTheSceneGivesTheLevelACursorMaterial) {
	// Holding this reference keeps the first material alive, so the one built on the second entry
	// cannot land at the same address and the pointer comparison at the end is sound.
	IRef<Material> cursor = map->get_edit_data().cursor_material;
	ASSERT_FALSE(cursor.is_null());
	EXPECT_EQ(cursor->get("flags/test_z").get_int(), int(Renderer::DEPTH_TEST_ALWAYS));
	EXPECT_EQ(cursor->get("layer").get_int(), 100);
	EXPECT_NEAR(cursor->get("vars/transparency").get_real(), 0.9, 1e-6);
	EXPECT_FALSE(cursor->get("flags/shaded").get_bool());
	root->remove_child(render);
	root->add_child(render);
	EXPECT_NE(map->get_edit_data().cursor_material.ptr(), cursor.ptr()) << "rebuilt on every entry";
}

} // namespace
