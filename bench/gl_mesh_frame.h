#ifndef GL_MESH_FRAME_H
#define GL_MESH_FRAME_H

// A window of 1,000 small spheres drawn through the engine from a Lua
// script, and the same frame written directly in OpenGL as the peer: the
// shared half of the benchmarks that time script-built frames. Its window
// and renderer also serve the benchmarks of frames built in C++.

#include "bench_support.h"
#include "gl_hand_written_frame.h"

#include <GL/glew.h>
#include <SDL/SDL.h>

#include <lua.hpp>
#include <tolua++.h>
#include <cstring>
#include <functional>
#include <vector>

#include "drivers/opengl/renderer_gl14.h"
#include "lua/bindings/bindings.h"
#include "render/renderer.h"
#include "types/iapi/iapi_persist.h"

namespace mesh_frame {

const int WIDTH = 320, HEIGHT = 240;
const int MESHES = 1000;
const int SPHERE_LATS = 2, SPHERE_LONS = 3; // 66 vertices each
const int VERTEX_FLOATS = 6; // position then normal

// A WIDTH x HEIGHT GL window, a persistence manager and the OpenGL
// renderer drawing into the whole window; null when no window can be made.
inline Renderer *open_renderer() {
	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0 || !SDL_SetVideoMode(WIDTH, HEIGHT, 0, SDL_OPENGL))
		return nullptr;
	memnew(IAPI_Persist);
	Renderer_GL14::make_default();
	Renderer *renderer = Renderer::create();
	if (renderer)
		renderer->set_viewport(0, 0, WIDTH, HEIGHT);
	return renderer;
}

// The window, the renderer and a Lua state that ran the benchmark's setup
// script, and the vertices and matrices of the same meshes for the peer.
// The setup script sees MESHES, SPHERE_LATS and SPHERE_LONS and must leave
// the global `worlds` (MESHES Matrix4) and `projection` (a Matrix4).
struct Window {
	lua_State *L = nullptr; // null when no GL window could be made
	std::vector<float> vertices; // one mesh's triangles, VERTEX_FLOATS each
	std::vector<Matrix4> worlds;
	Matrix4 projection;

	bool open(const char *p_setup_script) {
		Renderer *renderer = open_renderer();
		if (!renderer)
			return false;
		lua_State *state = luaL_newstate();
		luaL_openlibs(state);
		bindings_open(state);
		set_global(state, "MESHES", MESHES);
		set_global(state, "SPHERE_LATS", SPHERE_LATS);
		set_global(state, "SPHERE_LONS", SPHERE_LONS);
		if (luaL_dostring(state, p_setup_script)) {
			fprintf(stderr, "setup script failed: %s\n", lua_tostring(state, -1));
			return false;
		}
		L = state;
		read_peer_data(renderer);
		return true;
	}

private:
	static void set_global(lua_State *p_state, const char *p_name, int p_value) {
		lua_pushnumber(p_state, p_value);
		lua_setglobal(p_state, p_name);
	}

	void read_peer_data(Renderer *p_renderer) {
		IRef<Mesh> mesh = p_renderer->make_sphere(SPHERE_LATS, SPHERE_LONS, 0.05);
		IRef<Surface> surface = mesh->get_surface(0);
		DVector<double> positions = surface->get_array(Surface::ARRAY_VERTEX).get_real_array();
		DVector<double> normals = surface->get_array(Surface::ARRAY_NORMAL).get_real_array();
		for (int i = 0; i < positions.size(); i++) {
			vertices.push_back(float(positions.get(i)));
			if (i % 3 == 2)
				for (int k = i - 2; k <= i; k++)
					vertices.push_back(float(normals.get(k)));
		}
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

// The calls of one hand-written frame, its state and glFinish aside.
const int HAND_WRITTEN_FRAME_CALLS = 5 + HandWrittenFrame::CALLS_PER_MESH * MESHES;

// Times the hand-written frame of the window's meshes.
inline void time_hand_written_frames(benchmark::State &p_state, const Window &p_window) {
	if (!p_window.L) {
		p_state.SkipWithError("no GL window");
		return;
	}
	HandWrittenFrame frame(p_window.vertices, VERTEX_FLOATS, p_window.worlds, p_window.projection);
	for (auto _ : p_state)
		frame.draw();
	p_state.counters["meshes"] = MESHES;
}

// How many pixels of the window differ between the frame p_engine_frame
// draws and the hand-written one: 0 when both draw the same picture.
inline int pixels_unlike_hand_written(const Window &p_window, const std::function<void()> &p_engine_frame) {
	std::vector<GLubyte> engine(WIDTH * HEIGHT * 4), hand_written(WIDTH * HEIGHT * 4);
	p_engine_frame();
	glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, engine.data());
	HandWrittenFrame(p_window.vertices, VERTEX_FLOATS, p_window.worlds, p_window.projection).draw();
	glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, hand_written.data());
	int unlike = 0;
	for (int i = 0; i < WIDTH * HEIGHT; i++)
		unlike += memcmp(&engine[i * 4], &hand_written[i * 4], 3) != 0;
	return unlike;
}

} // namespace mesh_frame

#endif
