// Mesh nodes built by a script: 1,000 small mesh nodes in a scene, each
// made, given its mesh and placed from Lua, drawn per frame by the scene
// main loop's camera through the spatial index and the OpenGL renderer,
// against a hand-written OpenGL loop drawing the same vertex buffers with
// the same matrices. Target: the scene frame takes at most 1.3 times the
// hand-written one. Needs a GL window (run under Xvfb); without one both
// benchmarks are skipped.

#include "gl_mesh_frame.h"
#include "scene/main/scene_main_loop.h"

namespace {

using namespace mesh_frame;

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

// The mesh frame window whose scene loop holds the script's mesh nodes;
// null loop when there is no window.
struct Scene {
	Window window;
	SceneMainLoop *loop = nullptr;

	void open() {
		if (!window.open(LUA_SCENE))
			return;
		loop = SceneMainLoop::get_singleton();
		if (loop)
			loop->draw_current_camera(); // the first frame uploads every mesh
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

void BM_SceneFrame_HandWrittenGL(benchmark::State &p_state) {
	time_hand_written_frames(p_state, scene().window);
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
