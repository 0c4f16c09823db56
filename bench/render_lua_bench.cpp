// Drawing from Lua: 1,000 small meshes per frame drawn by a Lua draw
// function (a world matrix and render_mesh each) through the OpenGL
// renderer, against a hand-written OpenGL loop drawing the same vertices
// from vertex buffers of its own with the same matrices. Target: the Lua
// frame takes at most 1.5 times the hand-written one. Needs a GL window
// (run under Xvfb); without one both benchmarks are skipped.

#include "gl_call_tally.h"
#include "gl_mesh_frame.h"

namespace {

using namespace mesh_frame;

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

void draw_lua_frame(lua_State *L) {
	lua_getglobal(L, "draw");
	lua_call(L, 0, 0);
	glFinish();
}

Window &window() {
	static Window w;
	return w;
}

void BM_MeshFrame_LuaDraw(benchmark::State &p_state) {
	Window &w = window();
	if (!w.L) {
		p_state.SkipWithError("no GL window");
		return;
	}
	for (auto _ : p_state)
		draw_lua_frame(w.L);
	p_state.counters["meshes"] = MESHES;
}
BENCHMARK(BM_MeshFrame_LuaDraw)->Unit(benchmark::kMillisecond);

void BM_MeshFrame_HandWrittenGL(benchmark::State &p_state) {
	time_hand_written_frames(p_state, window());
}
BENCHMARK(BM_MeshFrame_HandWrittenGL)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	if (window().open(LUA_DRAW)) {
		draw_lua_frame(window().L); // the first frame uploads every mesh
		GLCallTally::print("Lua draw, one frame", [] { draw_lua_frame(window().L); });
		printf("hand-written GL, one frame: %d GL calls (%d a mesh)\n", HAND_WRITTEN_FRAME_CALLS, int(HandWrittenFrame::CALLS_PER_MESH));
		printf("pixels unlike the hand-written frame: %d\n", pixels_unlike_hand_written(window(), [] { draw_lua_frame(window().L); }));
	}
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::REAL_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("1000-mesh frame time Lua draw/hand-written GL", "BM_MeshFrame_LuaDraw", "BM_MeshFrame_HandWrittenGL");
	return 0;
}
