// Mesh nodes built by a script: 1,000 small mesh nodes in a scene, each
// made, given its mesh and placed from Lua, drawn per frame by the scene
// main loop's camera through the spatial index and the OpenGL renderer,
// against a hand-written OpenGL loop drawing the same vertex buffers with
// the same matrices. Target: the scene frame takes at most 1.3 times the
// hand-written one. Needs a GL window (run under Xvfb); without one both
// benchmarks are skipped.

#include "bench_support.h"

#include <GL/glew.h>
#include <SDL/SDL.h>

#include <lua.hpp>
#include <vector>

#include "drivers/opengl/renderer_gl14.h"
#include "lua/bindings/bindings.h"
#include "render/renderer.h"
#include "scene/main/scene_main_loop.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int WIDTH = 320, HEIGHT = 240;
const int MESHES = 1000;
const int SPHERE_LATS = 2, SPHERE_LONS = 3; // 66 vertices each

const char *const LUA_SCENE = R"(
local r = Renderer:get_singleton()
loop = SceneMainLoop:new()
root = SceneNode:new()
camera = CameraNode:new()
projection = Matrix4()
projection:set_projection(60, 4 / 3, 0.1, 100)
camera:set_projection_matrix(projection)
root:add_child(camera)
worlds = {}
for i = 1, MESHES do
	local node = MeshNode:new_local()
	node:set_mesh(r:make_sphere(SPHERE_LATS, SPHERE_LONS, 0.05))
	worlds[i] = Matrix4()
	worlds[i]:set_translation(Vector3((i % 40) / 20 - 1, math.floor(i / 40) / 12.5 - 1, -3))
	node:set_global_matrix(worlds[i])
	root:add_child(node)
end
loop:set_scene_tree(root)
camera:set_as_current()
)";

// The window, the renderer and a Lua state whose scene holds the mesh
// nodes; the vertices and matrices of the same meshes for the peer.
struct Scene {
	lua_State *L = nullptr;
	SceneMainLoop *loop = nullptr;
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
		if (luaL_dostring(L, LUA_SCENE))
			return false;
		loop = SceneMainLoop::get_singleton();
		if (!loop)
			return false;
		loop->draw_current_camera(); // the first frame uploads every mesh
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

void BM_SceneFrame_ScriptMeshNodes(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.loop) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state) {
		s.loop->draw_current_camera();
		glFinish();
	}
	p_state.counters["meshes"] = MESHES;
}
BENCHMARK(BM_SceneFrame_ScriptMeshNodes)->Unit(benchmark::kMillisecond);

// The same frame written directly: one buffer per mesh, as the renderer's
// surfaces each have one.
void BM_SceneFrame_HandWrittenGL(benchmark::State &p_state) {
	Scene &s = scene();
	if (!s.loop) {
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
BENCHMARK(BM_SceneFrame_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	scene().open();
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("1000 script mesh nodes frame time scene/hand-written GL", "BM_SceneFrame_ScriptMeshNodes", "BM_SceneFrame_HandWrittenGL");
	return 0;
}
