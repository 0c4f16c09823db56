// Drawing a level against a direct GL loop over the same buffers. A
// 100 x 100 x 10 level with 30 % boxes (the renderer's test cube near, the
// level's bundles past 40 units) is drawn by the scene loop through its
// level renderer from a play camera standing on floor 2 and looking
// across the level. The peer replays, in raw OpenGL, the meshes the first
// engine frame drew with the matrices it drew them with, binding the very
// vertex and index buffers the engine uploaded, lit, one-sided, and with a
// texture of the atlas's pixels bound for textured surfaces. Both sides
// clear and wait for the frame to finish. Needs an X display.
// Prints the frame rate ratio level renderer/direct loop (target 0.8 or
// more; 1 means as fast).

#include "bench_support.h"

#include <GL/glew.h>
#include <SDL/SDL.h>

#include <cstdint>
#include <vector>

#include "drivers/opengl/renderer_gl14.h"
#include "drivers/opengl/surface_gl14.h"
#include "game3/map_render.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/scene_node.h"
#include "types/iapi/iapi_persist.h"

using namespace Zennavold;

namespace {

const int WIDTH = 320, HEIGHT = 240;
const int FLOORS = 10, SIDE = 100;
const int ATLAS_SIDE = 64;

bool is_box(int p_floor, int p_column, int p_row) {
	return (p_floor * 7919 + p_column * 104729 + p_row * 1299709) % 10 < 3;
}

// The OpenGL renderer, noting while a list is given the meshes a frame
// draws and the world matrix of each: the direct loop replays that list.
class CapturingRenderer : public Renderer_GL14 {
	Matrix4 world;

public:
	struct Draw {
		IRef<Mesh> mesh;
		Matrix4 world;
	};
	std::vector<Draw> *capture = nullptr; // not owned; null records nothing

	static void make_default() {
		create_func = []() -> Renderer * { return memnew(CapturingRenderer); };
	}
	void render_set_matrix(int p_mode, const Matrix4 &p_matrix) override {
		if (p_mode == MATRIX_WORLD)
			world = p_matrix;
		Renderer_GL14::render_set_matrix(p_mode, p_matrix);
	}
	void render_mesh(const IRef<Mesh> &p_mesh, const IRef<Skeleton> &p_skeleton, const IRef<Material> &p_material) override {
		if (capture)
			capture->push_back({ p_mesh, world });
		Renderer_GL14::render_mesh(p_mesh, p_skeleton, p_material);
	}
};

// One surface as the direct loop draws it: the engine's buffer names and
// the record layout read from the surface.
struct DirectSurface {
	GLuint vertices = 0, indices = 0;
	GLsizei stride = 0;
	intptr_t normal_offset = -1, uv_offset = -1; // -1: the array is absent
	GLsizei vertex_count = 0;
	GLsizei index_count = 0; // 0: drawn from the vertices in order
	GLenum index_type = GL_UNSIGNED_SHORT;
};

struct DirectDraw {
	Matrix4 world;
	std::vector<DirectSurface> surfaces;
};

intptr_t offset_of(const Surface_GL14 &p_surface, int p_array) {
	const Surface_GL14::ArrayRecord *record = p_surface.get_array_record(p_array);
	return record && record->size > 0 ? record->offset : -1;
}

GLuint bound_buffer(GLenum p_binding) {
	GLint name = 0;
	glGetIntegerv(p_binding, &name);
	return GLuint(name);
}

// False when the surface is not a triangle list in buffers, which the
// direct loop does not draw.
bool read_surface(Surface_GL14 &p_surface, DirectSurface &r_direct) {
	if (p_surface.get_primitive_type() != Surface::PRIMITIVE_TRIANGLES)
		return false;
	p_surface.open_vertex_storage();
	r_direct.vertices = bound_buffer(GL_ARRAY_BUFFER_BINDING);
	p_surface.close_vertex_storage();
	r_direct.stride = p_surface.get_stride();
	r_direct.normal_offset = offset_of(p_surface, Surface::ARRAY_NORMAL);
	r_direct.uv_offset = offset_of(p_surface, Surface::ARRAY_TEX_UV_0);
	r_direct.vertex_count = p_surface.get_array_len();
	if (p_surface.get_index_array_len() > 0) {
		p_surface.open_index_storage();
		r_direct.indices = bound_buffer(GL_ELEMENT_ARRAY_BUFFER_BINDING);
		p_surface.close_index_storage();
		r_direct.index_count = p_surface.get_index_array_len();
		r_direct.index_type = p_surface.get_index_size() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
		if (r_direct.indices == 0)
			return false;
	}
	return p_surface.uses_buffer_objects() && r_direct.vertices != 0;
}

const void *at_offset(intptr_t p_offset) {
	return reinterpret_cast<const void *>(p_offset);
}

// The window, the scene loop with the level before a play camera, and the
// first frame's draw list.
struct Setup {
	CapturingRenderer *renderer = nullptr; // null when no GL window could be made
	SceneMainLoop *loop = nullptr;
	MapData *data = nullptr;
	IRef<CameraNode> camera;
	std::vector<DirectDraw> draws;
	bool direct_complete = true; // every drawn surface could be replayed
	GLuint atlas = 0;

	bool open() {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL))
			return false;
		memnew(IAPI_Persist);
		CapturingRenderer::make_default();
		renderer = static_cast<CapturingRenderer *>(Renderer::create());
		if (!renderer)
			return false;
		renderer->set_viewport(0, 0, WIDTH, HEIGHT);
		BroadPhaseBasic::make_default();
		loop = memnew(SceneMainLoop);
		IRef<SceneNode> root(memnew(SceneNode));
		loop->set_scene_tree(root);
		data = memnew(MapData); // reports the missing floor LOD file; given below
		data->get_floor_lod()->load(plain_atlas());
		root->add_child(make_level());
		camera = memnew(CameraNode);
		root->add_child(camera);
		loop->set_current_camera(camera);
		place_play_camera();
		capture_first_frame();
		make_peer_atlas();
		return true;
	}

	static Image plain_atlas() {
		Image atlas(ATLAS_SIDE, ATLAS_SIDE, Image::FORMAT_RGB);
		for (int y = 0; y < ATLAS_SIDE; y++)
			for (int x = 0; x < ATLAS_SIDE; x++)
				atlas.put_pixel(x, y, Color(x * 4, y * 4, 128, 255));
		return atlas;
	}

	IRef<MapRender> make_level() {
		FloorThemeModel box;
		box.floor_type = Map::TYPE_BOX;
		box.model = renderer->get_test_cube();
		box.lod_texture_index = 5;
		Cell cell;
		cell.floor_theme = Uint16(data->add_floor(box));
		IRef<Map> map = memnew(Map(2, 2, FLOORS, SIDE, SIDE));
		for (int f = 0; f < FLOORS; f++)
			for (int c = 0; c < SIDE; c++)
				for (int r = 0; r < SIDE; r++)
					if (is_box(f, c, r))
						map->set_cell(f, c, r, cell);
		map->generate_bundles();
		return IRef<MapRender>(memnew(MapRender(map, data)));
	}

	// On floor 2 near a corner, eye high, looking across the level.
	void place_play_camera() {
		Matrix4 view;
		view.set_lookat(Vector3(20, 5.6, 20), Vector3(120, 5.6, 120), Vector3(0, 1, 0));
		camera->set_global_matrix(view);
		Matrix4 projection;
		camera->set_projection_matrix(projection.set_projection(60, real_t(WIDTH) / HEIGHT, 0.1, 200));
	}

	void capture_first_frame() {
		std::vector<CapturingRenderer::Draw> drawn;
		renderer->capture = &drawn;
		loop->draw_current_camera();
		renderer->capture = nullptr;
		for (const CapturingRenderer::Draw &draw : drawn) {
			DirectDraw direct;
			direct.world = draw.world;
			for (int i = 0; i < draw.mesh->get_surface_count(); i++)
				add_surface(draw.mesh->get_surface(i), direct);
			draws.push_back(direct);
		}
	}

	void add_surface(const IRef<Surface> &p_surface, DirectDraw &r_draw) {
		Surface_GL14 *surface = dynamic_cast<Surface_GL14 *>(p_surface.ptr());
		DirectSurface direct;
		if (surface && read_surface(*surface, direct))
			r_draw.surfaces.push_back(direct);
		else
			direct_complete = false;
	}

	void make_peer_atlas() {
		Image image = plain_atlas();
		std::vector<Uint8> pixels;
		for (int y = 0; y < ATLAS_SIDE; y++) {
			for (int x = 0; x < ATLAS_SIDE; x++) {
				Color c = image.get_pixel(x, y);
				pixels.insert(pixels.end(), { c.r, c.g, c.b });
			}
		}
		glGenTextures(1, &atlas);
		glBindTexture(GL_TEXTURE_2D, atlas);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ATLAS_SIDE, ATLAS_SIDE, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
		glBindTexture(GL_TEXTURE_2D, 0);
	}
};

Setup *setup = nullptr;

void level_draw(benchmark::State &p_state) {
	if (!setup->renderer) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		setup->loop->draw_current_camera();
		glFinish();
	}
	p_state.counters["meshes"] = double(setup->draws.size());
}

void draw_direct_surface(const DirectSurface &p_surface) {
	glBindBuffer(GL_ARRAY_BUFFER, p_surface.vertices);
	glVertexPointer(3, GL_FLOAT, p_surface.stride, nullptr);
	bool normals = p_surface.normal_offset >= 0, uvs = p_surface.uv_offset >= 0;
	if (normals) {
		glEnableClientState(GL_NORMAL_ARRAY);
		glNormalPointer(GL_FLOAT, p_surface.stride, at_offset(p_surface.normal_offset));
	}
	if (uvs) {
		glEnable(GL_TEXTURE_2D);
		glEnableClientState(GL_TEXTURE_COORD_ARRAY);
		glTexCoordPointer(2, GL_FLOAT, p_surface.stride, at_offset(p_surface.uv_offset));
	}
	if (p_surface.index_count > 0) {
		glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p_surface.indices);
		glDrawElements(GL_TRIANGLES, p_surface.index_count, p_surface.index_type, nullptr);
	} else {
		glDrawArrays(GL_TRIANGLES, 0, p_surface.vertex_count);
	}
	if (normals)
		glDisableClientState(GL_NORMAL_ARRAY);
	if (uvs) {
		glDisableClientState(GL_TEXTURE_COORD_ARRAY);
		glDisable(GL_TEXTURE_2D);
	}
}

void direct_draw(benchmark::State &p_state) {
	if (!setup->renderer) {
		p_state.SkipWithError("no GL window");
		return;
	}
	if (!setup->direct_complete) {
		p_state.SkipWithError("a drawn surface is not a triangle list in buffers");
		return;
	}
	Matrix4 inverse_camera = setup->camera->get_global_matrix().inverse();
	Matrix4 projection = setup->camera->get_projection_matrix();
	// The engine's frame may leave other arrays on; the loop sets its own.
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glEnable(GL_LIGHTING);
	glEnable(GL_LIGHT0);
	glEnable(GL_DEPTH_TEST);
	glEnable(GL_CULL_FACE); // one-sided, as the level's materials are
	glBindTexture(GL_TEXTURE_2D, setup->atlas);
	glEnableClientState(GL_VERTEX_ARRAY);
	for (auto _ : p_state) {
		glClearColor(0.3f, 0.3f, 0.4f, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(projection.m);
		glMatrixMode(GL_MODELVIEW);
		for (const DirectDraw &draw : setup->draws) {
			glLoadMatrixf((inverse_camera * draw.world).m);
			for (const DirectSurface &surface : draw.surfaces)
				draw_direct_surface(surface);
		}
		glFinish();
	}
	glDisableClientState(GL_VERTEX_ARRAY);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_CULL_FACE);
	glDisable(GL_LIGHT0);
	glDisable(GL_LIGHTING);
	p_state.counters["meshes"] = double(setup->draws.size());
}

// Fixed counts: the first direct frame pays for the atlas upload, which
// would otherwise set one iteration for every repetition.
const int REPETITIONS = 5, FRAMES = 30;
BENCHMARK(level_draw)->Repetitions(REPETITIONS)->Iterations(FRAMES)->Unit(benchmark::kMillisecond);
BENCHMARK(direct_draw)->Repetitions(REPETITIONS)->Iterations(FRAMES)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	setup = new Setup;
	if (!setup->open())
		setup->renderer = nullptr;
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	// Frame rates: the direct loop's frame time over the level renderer's.
	reporter.print_ratio("level draw/direct GL loop frame rate (100 x 100 x 10, 30 % boxes, play camera, target 0.8 or more)",
			"direct_draw", "level_draw");
	return 0;
}
