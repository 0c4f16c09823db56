#include "drivers/posix/time_posix.h"
#include "game3/floor_lod_atlas.h"
#include "game3/map_render.h"
#include "physics/broad_phase_basic.h"
#include "render/gl_render_test_support.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/scene_node.h"

using namespace Zennavold;

namespace {

const Color CLEAR(80, 80, 100, 255); // what the scene loop clears to
const int LOD_TILE = 5; // the box theme's tile of the floor LOD atlas

// A 3 × 3 floor of box cells (cell size 2, floor height 2) drawn through
// the scene loop and the OpenGL renderer by a camera looking straight
// down at its centre with a narrow view, so the centre pixel shows the
// middle cell's top.
class GLMapRender : public GLRenderTest {
protected:
	TimePosix time;
	SceneMainLoop *loop = nullptr;
	MapData *data = nullptr;
	IRef<SceneNode> root;
	IRef<CameraNode> camera;
	IRef<Map> map;
	IRef<MapRender> render;

	void SetUp() override {
		GLRenderTest::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		gl->set_viewport(0, 0, 64, 64);
		BroadPhaseBasic::make_default();
		loop = memnew(SceneMainLoop);
		root = IRef<SceneNode>(memnew(SceneNode));
		loop->set_scene_tree(root);
		data = memnew(MapData);
		take_reports(); // no floor LOD picture on disk: the test gives its own
		data->get_floor_lod()->load(floor_lod_atlas(LOD_TILE));
		camera = memnew(CameraNode);
		root->add_child(camera);
		loop->set_current_camera(camera);
		map = memnew(Map(2, 2, 1, 3, 3));
		FloorThemeModel box;
		box.floor_type = Map::TYPE_BOX;
		box.lod_texture_index = LOD_TILE;
		box.model = green_cube();
		int theme = data->add_floor(box);
		for (int c = 0; c < 3; c++)
			for (int r = 0; r < 3; r++)
				map->set_cell(0, c, r, cell_with(theme));
		map->generate_bundles();
		render = memnew(MapRender(map, data));
		root->add_child(render);
	}
	void TearDown() override {
		if (loop) {
			render = IRef<MapRender>();
			map = IRef<Map>();
			camera = IRef<CameraNode>();
			loop->set_scene_tree(IRef<SceneNode>());
			root = IRef<SceneNode>();
			memdelete(loop);
			memdelete(data);
		}
		GLRenderTest::TearDown();
	}

	static Cell cell_with(int p_theme) {
		Cell cell;
		cell.floor_theme = Uint16(p_theme);
		return cell;
	}
	IRef<Mesh> green_cube() {
		IRef<Mesh> cube = gl->get_test_cube();
		IRef<Material> green = gl->create_material();
		green->set("color/diffuse", Color(0, 255, 0, 255));
		green->set("flags/shaded", false);
		cube->get_surface(0)->set_material(green);
		return cube;
	}
	// Looking down at the level's centre from p_height, with a view p_fov
	// degrees wide.
	Color centre_from(float p_height, float p_fov) {
		Matrix4 view;
		view.load_translate(3, p_height, 3);
		view.rotate_x(-Math_PI / 2);
		camera->set_global_matrix(view);
		Matrix4 projection;
		camera->set_projection_matrix(projection.set_projection(p_fov, 1, 0.1, 100));
		loop->draw_current_camera();
		return gl->read_pixel(32, 32);
	}
};

TEST_F(GLMapRender, NearCellsShowTheirModelAndFarOnesTheAtlasTile) {
	Color near = centre_from(10, 20);
	EXPECT_GT(near.g, 200);
	EXPECT_LT(near.r, 40);
	// The bundle's centre is (10, 10, 10): from 55 up it is over 40 away.
	Color far = centre_from(55, 5);
	EXPECT_GT(far.r, 2 * far.b) << int(far.r) << " " << int(far.g) << " " << int(far.b);
	EXPECT_GT(far.r, far.g);
	EXPECT_GT(far.r, 10);
	expect_no_reports();
}

TEST_F(GLMapRender, UnknownThemesDrawNothingNearAndHiddenLevelsNothingAtAll) {
	map->set_cell(0, 1, 1, cell_with(999));
	Color empty = centre_from(10, 20);
	EXPECT_TRUE(same_color(empty, CLEAR)) << int(empty.r) << " " << int(empty.g) << " " << int(empty.b);
	take_reports(); // the catalogue's report of the unknown theme
	map->set_cell(0, 1, 1, cell_with(0));
	render->set("visible", false);
	EXPECT_TRUE(same_color(centre_from(10, 20), CLEAR));
	render->set("visible", true);
	EXPECT_GT(centre_from(10, 20).g, 200);
}

} // namespace
