/*
 * Runs short Lua scripts against the bound scene classes and checks the results from both sides. A
 * chunk passed to run gives an empty string on success, while eval gives an expression's value as
 * text. Objects made in one chunk stay in Lua globals for the next, and C++ reaches the same loop
 * through its singleton. Scripts list their loops in the global loops so that teardown can delete
 * them, and a tree is taken off its loop before its nodes are deleted.
 */
#include "drivers/posix/time_posix.h"
#include "lua/lua_test_support.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/camera_node.h"
#include "scene/nodes/scene_node.h"

// The scene rows scripts have so far: building a tree, the scene main loop
// with its flags, tree and camera, and a script loop's hooks.

namespace {

class SceneBindings : public LuaTest {
protected:
	TimePosix time; // the frame profiler's clock

	void SetUp() override {
		LuaTest::SetUp();
		BroadPhaseBasic::make_default(); // the loops' physics worlds need one
	}

	// Whatever loops the scripts made are deleted before the state closes.
	void TearDown() override {
		// The fallback to an empty table covers tests that made no loop. Clearing the list and
		// collecting then lets go of the script's references while the state is still open.
		run("for _, l in ipairs(loops or {}) do l:delete() end loops = nil");
		collect();
		LuaTest::TearDown();
	}
};

TEST_F(SceneBindings, ScriptsBuildAndWalkATree) {
	ASSERT_EQ(run("root = SceneNode:new() a = SceneNode:new() b = SceneNode:new(true)"), "");
	// add_child returns true on failure, so false here means the child was added.
	EXPECT_EQ(eval("root:add_child(a)"), "false");
	EXPECT_EQ(eval("a:add_child(b)"), "false");
	EXPECT_EQ(eval("b:add_child(root)"), "true") << "an ancestor below its descendant";
	EXPECT_EQ(eval("root:add_child(root)"), "true");
	// The two refusals are reported in the order of the calls: first the cycle, then the node
	// added to itself.
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ "Condition ' has_ancestor(p_child) ' failed. returned: true", "Condition ' p_child==this ' failed. returned: true" }));
	take_reports();
	// None of the nodes was given a name, and each answers to "Node", so this path goes from root
	// through a to b.
	EXPECT_EQ(eval("root:get_node('Node/Node') == b"), "true");
	EXPECT_EQ(eval("b:get_node('../..') == root"), "true");
	EXPECT_EQ(eval("root:get_node('missing')"), "nil");
	EXPECT_EQ(eval("tolua.type(root:get_node(''))"), "SceneNode");
	ASSERT_EQ(run("a:set_process_flags(-1) loop = SceneMainLoop:new() loops = { loop } loop:set_scene_tree(root)"), "");
	IRef<Node> a = SceneMainLoop::get_singleton()->get_scene_tree()->get_node("Node");
	ASSERT_FALSE(a.is_null());
	EXPECT_EQ(a->get_process_flags(), -1);
	// Lets go of the C++ reference before the script deletes the nodes.
	a = IRef<Node>();
	EXPECT_EQ(eval("root:add_child(nil)"), "true");
	take_reports();
	ASSERT_EQ(run("loop:set_scene_tree(nil) root:delete() a:delete() b:delete()"), "");
	expect_no_reports();
}

TEST_F(SceneBindings, LoopKeepsTreeFlagsAndCamera) {
	ASSERT_EQ(run("loop = SceneMainLoop:new() loops = { loop } root = SceneNode:new()"), "");
	EXPECT_EQ(eval("SceneMainLoop:get_singleton() ~= nil"), "true");
	EXPECT_EQ(eval("loop:get_scene_tree()"), "nil");
	ASSERT_EQ(run("loop:set_scene_tree(root)"), "");
	EXPECT_EQ(eval("loop:get_scene_tree() == root"), "true");
	ASSERT_EQ(run("loop:set_process_flags(-1)"), "");
	// The flags come back unsigned: -1 has all 32 bits set, which reads as 4294967295 in Lua.
	EXPECT_EQ(eval("loop:get_process_flags()"), "4294967295");
	ASSERT_EQ(run("loop:set_process_flags(3)"), "");
	EXPECT_EQ(eval("loop:get_process_flags()"), "3");

	IRef<CameraNode> camera = memnew(CameraNode);
	// Hands the C++ camera to Lua as a global, so both sides hold a reference to the same object.
	lua_push_iref(L, IObjRef(camera), "");
	lua_setglobal(L, "camera");
	ASSERT_EQ(run("loop:set_current_camera(camera)"), "");
	EXPECT_EQ(SceneMainLoop::get_singleton()->get_current_camera().ptr(), camera.ptr());
	EXPECT_EQ(eval("loop:get_current_camera() == camera"), "true");
	// Both strong references must go before the loop's one can read nil: the Lua global, freed by
	// the collection, and the local below.
	ASSERT_EQ(run("camera = nil"), "");
	collect();
	camera = IRef<CameraNode>();
	EXPECT_EQ(eval("loop:get_current_camera()"), "nil") << "the loop holds its camera weakly";
	ASSERT_EQ(run("loop:set_scene_tree(nil) root:delete()"), "");
	expect_no_reports();
}

// A script loop lives in its hooks; what it does not define keeps the
// loop's own behaviour.
TEST_F(SceneBindings, ScriptLoopHooksDriveTheFrame) {
	// The iteration hook returns the global stop, which is unset at first. Nil counts as false, so
	// the loop goes on until the test gives stop a value.
	ASSERT_EQ(run("calls = {}\n"
				  "class('HookLoop', Lua__SceneMainLoop)\n"
				  "function HookLoop:init_user() calls[#calls + 1] = 'init' end\n"
				  "function HookLoop:event_user(e) calls[#calls + 1] = 'event ' .. e.key.scancode end\n"
				  "function HookLoop:iteration_user(t) calls[#calls + 1] = 'iteration' return stop end\n"
				  "function HookLoop:draw_current_camera() calls[#calls + 1] = 'camera' end\n"
				  "function HookLoop:draw_user() calls[#calls + 1] = 'draw' end\n"
				  "function HookLoop:finish_user() calls[#calls + 1] = 'finish' end\n"
				  "loop = HookLoop:new() loops = { loop }"),
			"");
	SceneMainLoop *loop = SceneMainLoop::get_singleton();
	ASSERT_TRUE(loop);
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 46;
	loop->init();
	loop->event(key);
	EXPECT_FALSE(loop->iteration(0.01));
	loop->draw();
	ASSERT_EQ(run("stop = 0"), "");
	EXPECT_TRUE(loop->iteration(0.01)) << "0 is true in Lua";
	loop->request_quit();
	loop->finish();
	// One draw calls the camera hook before the user's draw hook, and request_quit adds no entry
	// of its own.
	EXPECT_EQ(eval("table.concat(calls, ',')"), "init,event 46,iteration,camera,draw,iteration,finish");
	// The prefixed names reach the loop's own versions, past the script's overrides; the iteration
	// one returns false, so it doesn't end the loop.
	EXPECT_EQ(eval("loop:SceneMainLoop__iteration_user(5)"), "false");
	ASSERT_EQ(run("loop:SceneMainLoop__init_user() loop:SceneMainLoop__draw_user() loop:SceneMainLoop__finish_user()"), "");
	expect_no_reports();
}

// A second loop is never half-built: every way of making one reports and
// gives nil, and the first loop stays the singleton.
TEST_F(SceneBindings, SecondLoopIsRefusedAndHarmless) {
	ASSERT_EQ(run("first = Lua__SceneMainLoop:new() loops = { first }"), "");
	// Each refusal is checked and its report taken before the next attempt, so every way must
	// raise exactly one.
	for (const char *making : { "Lua__SceneMainLoop:new()", "SceneMainLoop:new_local()", "Lua__SceneMainLoop()" }) {
		EXPECT_EQ(eval(making), "nil") << making;
		expect_single_report("scene/main/scene_main_loop.cpp", "Condition ' singleton && singleton!=this ' failed.");
	}
	EXPECT_EQ(eval("SceneMainLoop:get_singleton() ~= nil"), "true");
	// A failing Lua assert would make run return its error text, so this also shows that the first
	// loop still iterates.
	ASSERT_EQ(run("first:set_process_flags(1) assert(first:iteration(0.01) == false)"), "");
	expect_no_reports();
}

} // namespace
