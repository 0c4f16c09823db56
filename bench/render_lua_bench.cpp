// Drawing from Lua: 1,000 small meshes per frame drawn by a Lua draw
// function (a world matrix and render_mesh each) through the OpenGL
// renderer, against a hand-written OpenGL loop drawing the same vertices
// from vertex buffers of its own with the same matrices. Target: the Lua
// frame takes at most 1.5 times the hand-written one. Needs a GL window
// (run under Xvfb); without one both benchmarks are skipped.

#include "bench_support.h"

#include <GL/glew.h>
#include <SDL/SDL.h>

#include <lua.hpp>
#include <vector>

#include "drivers/opengl/renderer_gl14.h"
#include "lua/bindings/bindings.h"
#include "render/renderer.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int WIDTH = 320, HEIGHT = 240;
const int MESHES = 1000;
const int SPHERE_LATS = 2, SPHERE_LONS = 3; // 66 vertices each

const char *const LUA_DRAW = R"(
local r = Renderer:get_singleton()
meshes, worlds = {}, {}
for i = 1, MESHES do
	meshes[i] = r:make_sphere(SPHERE_LATS, SPHERE_LONS, 0.05)
	worlds[i] = Matrix4()
	worlds[i]:set_translation(Vector3((i % 40) / 20 - 1, math.floor(i / 40) / 12.5 - 1, -3))
end
projection = Matrix4()
projection:set_projection(60, 4 / 3, 0.1, 100)
local camera, black = Matrix4(), Color(0, 0, 0, 255)
function draw()
	r:frame_begin()
	r:render_clear(Renderer.CLEAR_COLOR_DEPTH, black)
	r:render_set_matrix(Renderer.MATRIX_PROJECTION, projection)
	r:render_set_matrix(Renderer.MATRIX_CAMERA, camera)
	r:render_scene_begin()
	for i = 1, #meshes do
		r:render_set_matrix(Renderer.MATRIX_WORLD, worlds[i])
		r:render_mesh(meshes[i])
	end
	r:render_scene_end()
	r:frame_end()
end
)";

// The window, the renderer and a Lua state whose global draw() draws the
// meshes; the vertices and matrices of the same meshes for the peer.
struct Scene {
	lua_State *L = nullptr;
	std::vector<float> vertices; // one mesh's triangles, x y z each
	std::vector<Matrix4> worlds;
	Matrix4 projection;

	bool open() {
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL))
			return false;
		memnew(IAPI_Persist);
		Renderer_GL14::make_default();
		Renderer *renderer = Renderer::create();
		if (!renderer)
			return false;
		renderer->set_viewport(0, 0, WIDTH, HEIGHT);
		L = luaL_newstate();
		luaL_openlibs(L);
		bindings_open(L);
		lua_pushnumber(L, MESHES);
		lua_setglobal(L, "MESHES");
		lua_pushnumber(L, SPHERE_LATS);
		lua_setglobal(L, "SPHERE_LATS");
		lua_pushnumber(L, SPHERE_LONS);
		lua_setglobal(L, "SPHERE_LONS");
		if (luaL_dostring(L, LUA_DRAW))
			return false;
		read_peer_data(renderer);
		return true;
	}

	void read_peer_data(Renderer *p_renderer) {
		IRef<Mesh> mesh = p_renderer->make_sphere(SPHERE_LATS, SPHERE_LONS, 0.05);
		DVector<double> reals = mesh->get_surface(0)->get_array(Surface::ARRAY_VERTEX).get_real_array();
		for (int i = 0; i < reals.size(); i++)
			vertices.push_back(float(reals.get(i)));
		lua_getglobal(L, "worlds");
		for (int i = 1; i <= MESHES; i++) {
			lua_rawgeti(L, -1, i);
			worlds.push_back(*static_cast<Matrix4 *>(tolua_tousertype(L, -1, nullptr)));
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		lua_getglobal(L, "projection");
		projection = *static_cast<Matrix4 *>(tolua_tousertype(L, -1, nullptr));
		lua_pop(L, 1);
	}
};

Scene &scene() {
	static Scene s;
	return s;
}

void BM_MeshFrame_LuaDraw(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.L) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		lua_getglobal(s.L, "draw");
		lua_call(s.L, 0, 0);
		glFinish();
	}
	p_state.counters["meshes"] = MESHES;
}
BENCHMARK(BM_MeshFrame_LuaDraw)->Unit(benchmark::kMillisecond);

// The same frame as the renderer draws it, written directly: one buffer
// per mesh, as the renderer's surfaces each have one.
void BM_MeshFrame_HandWrittenGL(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.L) {
		p_state.SkipWithError("no GL window");
		return;
	}
	std::vector<GLuint> buffers(MESHES);
	glGenBuffers(MESHES, buffers.data());
	for (GLuint buffer : buffers) {
		glBindBuffer(GL_ARRAY_BUFFER, buffer);
		glBufferData(GL_ARRAY_BUFFER, s.vertices.size() * sizeof(float), s.vertices.data(), GL_STATIC_DRAW);
	}
	GLsizei count = GLsizei(s.vertices.size() / 3);
	glDisable(GL_LIGHTING);
	glEnable(GL_DEPTH_TEST);
	glEnableClientState(GL_VERTEX_ARRAY);
	for (auto _ : p_state) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(s.projection.m);
		glMatrixMode(GL_MODELVIEW);
		for (int i = 0; i < MESHES; i++) {
			glLoadMatrixf(s.worlds[i].m);
			glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
			glVertexPointer(3, GL_FLOAT, 0, nullptr);
			glDrawArrays(GL_TRIANGLES, 0, count);
		}
		glFinish();
	}
	glDisableClientState(GL_VERTEX_ARRAY);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDeleteBuffers(MESHES, buffers.data());
	p_state.counters["meshes"] = MESHES;
}
BENCHMARK(BM_MeshFrame_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	scene().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("1000-mesh frame time Lua draw/hand-written GL", "BM_MeshFrame_LuaDraw", "BM_MeshFrame_HandWrittenGL");
	return 0;
}
