// Scenes driven from Lua: the frame cost of 1,000 script nodes whose
// process_signal calls a Lua function, against a vector of 1,000 callbacks
// that each lua_pcall the same function; and get_global_matrix called from
// Lua through its binding, against a hand-written Lua C function doing the
// same read and copy.

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "bench_support.h"
#include "lua/bindings/bindings.h"
#include "lua/lua_object_boxes.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/node.h"
#include "types/iapi/iapi_persist.h"

namespace {

const int NODES = 1000;
const int CALLS = 1000;

const char *const SCENE = R"(
ticks = 0
function tick(p_self, p_flag, p_step) ticks = ticks + 1 end
loop = SceneMainLoop:new()
loop:set_process_flags(Node.MODE_FLAG_GAME)
root = SceneNode:new()
for i = 1, NODES do
	local node = Lua__Node:new()
	node:set_process_flags(Node.MODE_FLAG_GAME + Node.CALLBACK_FLAG_NORMAL)
	node.process_signal:connect(node, tick)
	root:add_child(node)
end
loop:set_scene_tree(root)
moved = Node:new()
moved:set_global_matrix(Matrix4():load_translate(1, 2, 3))
function read_bound(p_count)
	local m
	for i = 1, p_count do m = moved:get_global_matrix() end
	return m
end
function read_raw(p_count)
	local m
	for i = 1, p_count do m = raw_global_matrix(moved) end
	return m
end
)";

// The hand-written peer of the get_global_matrix binding: no argument
// checks beyond the one tolua gives, the same read and copy.
int raw_global_matrix(lua_State *L) {
	Node *node = (Node *)tolua_tousertype(L, 1, nullptr);
	lua_push_copy(L, node->get_global_matrix(), "Matrix4");
	return 1;
}

struct SceneState {
	lua_State *L;

	SceneState() {
		L = luaL_newstate();
		luaL_openlibs(L);
		bindings_open(L);
		lua_register(L, "raw_global_matrix", raw_global_matrix);
		lua_pushnumber(L, NODES);
		lua_setglobal(L, "NODES");
		if (luaL_loadstring(L, SCENE) || lua_pcall(L, 0, 0, 0))
			fprintf(stderr, "scene script: %s\n", lua_tostring(L, -1));
	}

	~SceneState() {
		luaL_dostring(L, "loop:set_scene_tree(nil) loop:delete() root:delete() moved:delete()");
		lua_close(L);
	}

	double ticks() {
		lua_getglobal(L, "ticks");
		double value = lua_tonumber(L, -1);
		lua_pop(L, 1);
		return value;
	}
};

void BM_ScriptNodes_Iteration(benchmark::State &p_state) {
	SceneState s;
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	for (auto _ : p_state)
		loop->iteration(0.016f);
	if (s.ticks() != double(NODES) * p_state.iterations())
		p_state.SkipWithError("the script nodes were not all processed");
}

void BM_CallbackVector_PCall(benchmark::State &p_state) {
	SceneState s;
	lua_State *L = s.L;
	lua_getglobal(L, "tick");
	int tick_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	std::vector<std::function<void(float)> > callbacks;
	for (int i = 0; i < NODES; i++)
		callbacks.push_back([L, tick_ref](float p_step) {
			lua_rawgeti(L, LUA_REGISTRYINDEX, tick_ref);
			lua_pushnil(L); // where the slot passes its node
			lua_pushnumber(L, Node::CALLBACK_FLAG_NORMAL);
			lua_pushnumber(L, p_step);
			lua_pcall(L, 3, 0, 0);
		});
	for (auto _ : p_state)
		for (const std::function<void(float)> &callback : callbacks)
			callback(0.016f);
	if (s.ticks() != double(NODES) * p_state.iterations())
		p_state.SkipWithError("the callbacks did not all run");
}

void read_matrices(benchmark::State &p_state, const char *p_function) {
	SceneState s;
	lua_State *L = s.L;
	for (auto _ : p_state) {
		lua_getglobal(L, p_function);
		lua_pushnumber(L, CALLS);
		lua_call(L, 1, 1);
		lua_pop(L, 1);
	}
}

void BM_GlobalMatrix_Binding(benchmark::State &p_state) {
	read_matrices(p_state, "read_bound");
}

void BM_GlobalMatrix_Raw(benchmark::State &p_state) {
	read_matrices(p_state, "read_raw");
}

BENCHMARK(BM_ScriptNodes_Iteration);
BENCHMARK(BM_CallbackVector_PCall);
BENCHMARK(BM_GlobalMatrix_Binding);
BENCHMARK(BM_GlobalMatrix_Raw);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // engine objects get their ids from it
	BroadPhaseBasic::make_default(); // the loop's physics world needs one
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("1,000 script nodes/1,000 pcall callbacks (target 2.0 or less)", "BM_ScriptNodes_Iteration",
			"BM_CallbackVector_PCall");
	reporter.print_ratio("get_global_matrix binding/hand-written C function (target 1.5 or less)",
			"BM_GlobalMatrix_Binding", "BM_GlobalMatrix_Raw");
	return 0;
}
