#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/animation_set.h"
#include "drivers/posix/time_posix.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_test_support.h"
#include "physics/broad_phase_basic.h"
#include "render/default_indexer.h"
#include "render/recording_renderer.h"

// Script classes of particle and room nodes drawn by the engine, without a
// window: a recording renderer with the engine's own spatial index. A
// probe mesh node in view hands its render data to the nodes under test,
// as the engine would when it draws them. Then animation nodes, driven by
// scripts on a set made here.

namespace {

class SceneEffectNodesBindings : public LuaTest {
protected:
	TimePosix time; // node moves are timed
	std::unique_ptr<RecordingRenderer::Install> renderer;
	DefaultIndexer *indexer = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		BroadPhaseBasic::make_default(); // for the scene main loop's physics
		renderer = std::make_unique<RecordingRenderer::Install>();
		indexer = memnew(DefaultIndexer);
		(*renderer)->indexer = indexer;
		ASSERT_EQ(run(SCENE), "");
	}

	void TearDown() override {
		EXPECT_EQ(run("finish_scene()"), "");
		lua_close(L);
		(*renderer)->indexer = nullptr;
		memdelete(indexer);
		renderer.reset();
		PersistTest::TearDown();
	}

	// How many recorded calls start with p_prefix.
	int count_calls(const std::string &p_prefix) {
		int count = 0;
		for (const std::string &call : (*renderer)->calls)
			count += call.rfind(p_prefix, 0) == 0;
		return count;
	}

	// A camera at (0,0,3) looking down -Z at a probe sphere whose draw draws
	// the nodes listed in `targets` with its own render data.
	static constexpr const char *SCENE = R"(
		loop = SceneMainLoop:new()
		root = SceneNode:new()
		camera = CameraNode:new()
		local projection = Matrix4()
		projection:set_projection(60, 4 / 3, 0.1, 100)
		camera:set_projection_matrix(projection)
		local place = Matrix4()
		place:set_translation(Vector3(0, 0, 3))
		camera:set_global_matrix(place)
		root:add_child(camera)
		loop:set_scene_tree(root)
		loop:set_current_camera(camera)
		targets = {}
		class("Probe", Lua__MeshNode)
		function Probe:draw(data)
			for _, target in ipairs(targets) do target:draw(data) end
		end
		probe = Probe:new()
		probe:set_mesh(Renderer:get_singleton():make_sphere(8, 8, 1))
		root:add_child(probe)
		function finish_scene()
			targets = {}
			loop:set_scene_tree(nil)
			root:remove_child(probe)
			probe:delete() loop:delete() root:delete() camera:delete()
		end
	)";
};

TEST_F(SceneEffectNodesBindings, ParticleClassesDrawTheirParticlesUnlessTheScriptDraws) {
	ASSERT_EQ(run(R"(
		class("Sparks", Lua__ParticleSystemNode)
		sparks = Sparks:new()
		sparks:_set("descriptors_number", 1)
		sparks:reset_life(0)
		sparks:_process_callback(Node.CALLBACK_FLAG_NORMAL, 0.5)
		targets = { sparks }
		loop:draw_current_camera())"),
			"");
	int quads = count_calls("render_primitive 4");
	EXPECT_GT(quads, 0) << "the class's own drawing runs without a Lua draw";
	ASSERT_EQ(run("script_draws = 0 function Sparks:draw(data) script_draws = script_draws + 1 end loop:draw_current_camera()"), "");
	EXPECT_EQ(eval("script_draws"), "1");
	EXPECT_EQ(count_calls("render_primitive 4"), quads) << "a Lua draw replaces the particles";
	ASSERT_EQ(run("function Sparks:draw(data) self:ParticleSystemNode__draw(data) end loop:draw_current_camera()"), "");
	EXPECT_EQ(count_calls("render_primitive 4"), 2 * quads) << "the base call still draws them";
	EXPECT_EQ(run("sparks:delete()"), "");
}

TEST_F(SceneEffectNodesBindings, RoomClassesDrawTheirShellUnlessTheScriptDraws) {
	ASSERT_EQ(run(R"(
		class("Hall", Lua__RoomNode)
		hall = Hall:new()
		walls = MeshNode:new()
		walls:set_mesh(Renderer:get_singleton():make_sphere(4, 4, 1))
		hall:add_child(walls)
		hall:call("generate_visibility")
		targets = { hall }
		loop:draw_current_camera())"),
			"");
	int lines = count_calls("render_primitive 2");
	EXPECT_GT(lines, 0) << "the room's own wireframe without a Lua draw";
	EXPECT_EQ(eval("hall:get_visible_geometry():size()"), "0");
	ASSERT_EQ(run("room_draws = 0 function Hall:draw(data) room_draws = room_draws + 1 end loop:draw_current_camera()"), "");
	EXPECT_EQ(eval("room_draws"), "1");
	EXPECT_EQ(count_calls("render_primitive 2"), lines);
	EXPECT_EQ(run("hall:remove_child(walls) walls:delete() hall:delete()"), "");
}

// An animation node's four channels as scripts drive them, on an animation
// set of two one-second animations ("walk" and "run") made here and handed
// to the script as the global `set`.
class SceneAnimationBindings : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		IRef<AnimationSet> set = memnew(AnimationSet);
		for (const char *name : { "walk", "run" }) {
			IRef<Animation> animation = memnew(Animation);
			animation->set_length(1);
			set->add_animation(name, animation);
		}
		lua_push_iref(L, set, "AnimationSet");
		lua_setglobal(L, "set");
		ASSERT_EQ(run("node = AnimationNode:new() node:set_animation_set(set)"), "");
	}

	void TearDown() override {
		EXPECT_EQ(run("node:delete()"), "");
		LuaTest::TearDown();
	}

	// eval's text of an expression that must fail, holding p_part.
	void expect_error(const std::string &p_expression, const std::string &p_part) {
		std::string got = eval(p_expression);
		EXPECT_EQ(got.rfind("error: ", 0), 0u) << p_expression << " gave " << got;
		EXPECT_NE(got.find(p_part), std::string::npos) << p_expression << " gave " << got;
	}
};

const char *const OUT_OF_CHANNELS = "Index p_channel out of size (MAX_CHANNELS).";
const char *const CAST_FAILED = "Invalid Type Assignment (safe cast failed)";

TEST_F(SceneAnimationBindings, PlayQueueAndClearUseChannelZeroByDefault) {
	expect_cases({
			{ "node:get_animation_set() == set", "true" },
			{ "node:play('walk') or node:get_animation_name(0)", "walk" },
			{ "node:is_active() and node:get_last_animation_name()", "walk" },
			{ "node:queue('run') or node:get_queue_size(0)", "2" },
			{ "node:is_queued('run', 0) and not node:is_queued('run', 1)", "true" },
			{ "node:clear_queue() or node:get_queue_size()", "0" },
			{ "node:get_animation_name(1)", "" },
			{ "node:get_animation_name(0)", "" }, // clearing channel 0 forgets its last name too
			{ "node:play('run', 2) or node:get_animation_name(2) .. node:get_queue_size(2) .. node:get_queue_size(0)", "run10" },
			{ "node:set_current_animation_time(0.5, 2) or node:get_animation_pos(2)", "0.5" },
			{ "node:force_animation('walk', 3) or node:get_animation_name(3)", "walk" },
			{ "node:disable(2) or node:is_enabled(2)", "false" },
			{ "node:play('missing', 1) or node:get_queue_size(1)", "0", { "Condition ' anim.is_null() ' failed." } },
	});
}

TEST_F(SceneAnimationBindings, TimeScalesPositionsAndChannelRange) {
	expect_cases({
			{ "node:set_time_scale(2) or node:get_time_scale(0) .. node:get_time_scale(1) .. node:get_time_scale(2) .. node:get_time_scale(3)", "2222" },
			{ "node:get_time_scale()", "2" },
			{ "node:set_time_scale(3, 1) or node:get_time_scale(1) .. node:get_time_scale(0)", "32" },
			{ "node:get_animation_pos(1)", "-1" },
			{ "node:get_animation_pos(4)", "-2", { OUT_OF_CHANNELS } },
			{ "node:get_time_scale(-1)", "0", { OUT_OF_CHANNELS } },
			{ "node:play('walk', 4) or node:get_animation_name()", "", { OUT_OF_CHANNELS, OUT_OF_CHANNELS } },
	});
}

TEST_F(SceneAnimationBindings, ApplyingEmitsAfterProcessWithAZeroStep) {
	ASSERT_EQ(run("steps = {} receiver = {} node.after_process_signal:connect(receiver, function(p_self, p_time) table.insert(steps, p_time) end)"), "");
	expect_cases({
			{ "node:play('walk') or node:process_apply() or table.concat(steps, ' ')", "0" },
			{ "node:redo_animation_link('walk') or node:get_animation_name()", "walk" },
	});
}

TEST_F(SceneAnimationBindings, WrongArgumentsAndSetsAreRefused) {
	expect_cases({
			{ "node:set_animation_set(Node()) or node:get_animation_set()", "nil", { CAST_FAILED } },
			{ "node:set_animation_set(set) or node:set_animation_set(nil) or node:get_animation_set()", "nil" },
	});
	expect_error("node:disable()", "argument #2 is '[no object]'; 'number' expected.");
	expect_error("node:process_apply(1)", "argument #2 is 'number'; '[no object]' expected.");
	expect_error("AnimationNode.play(nil, 'walk')", "invalid 'self' in function 'play'");
}

// The signal variable is a view into its node: it goes with the node.
TEST_F(SceneAnimationBindings, KeptSignalIsDetachedWithItsNode) {
	ASSERT_EQ(run("kept = AnimationNode:new() signal = kept.after_process_signal kept:delete()"), "");
	expect_error("signal:connect({}, print)", "invalid 'self'");
}

} // namespace
