#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/posix/time_posix.h"
#include "lua/lua_test_support.h"
#include "physics/broad_phase_basic.h"
#include "render/default_indexer.h"
#include "render/recording_renderer.h"

// Script classes of particle and room nodes drawn by the engine, without a
// window: a recording renderer with the engine's own spatial index. A
// probe mesh node in view hands its render data to the nodes under test,
// as the engine would when it draws them.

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

} // namespace
