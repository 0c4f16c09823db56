/*
 * Checks how mesh, skeleton and primitive list nodes, and the spatial index, behave when Lua
 * drives them or overrides their methods. The fixture installs a recording renderer with a real
 * indexer and publishes them to scripts as `r` and `index`; tests then build objects in Lua and
 * read results back as text, reports or recorded draw calls. Tests that draw first run SCENE,
 * which sets up a loop, root and camera, and end with finish_scene. Globals persist between the
 * script snippets of a test, so later snippets and cases depend on earlier ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/posix/time_posix.h"
#include "lua/lua_test_support.h"
#include "physics/broad_phase_basic.h"
#include "render/default_indexer.h"
#include "render/recording_renderer.h"

// Mesh nodes, skeleton nodes, primitive lists and the spatial index as
// scripts see them, without a window: a recording renderer whose spatial
// index is the engine's own, so nodes file themselves in it as under GL.

namespace {

class SceneMeshBindings : public LuaTest {
protected:
	TimePosix time; // node moves are timed
	std::unique_ptr<RecordingRenderer::Install> renderer;
	// Owned by the fixture: the renderer just points at it, so TearDown detaches it before
	// deleting it.
	DefaultIndexer *indexer = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		BroadPhaseBasic::make_default(); // for the scene main loops' physics
		renderer = std::make_unique<RecordingRenderer::Install>();
		indexer = memnew(DefaultIndexer);
		(*renderer)->indexer = indexer;
		// Has to come last, since the script reads the indexer out of the renderer and keeps it in
		// a global.
		ASSERT_EQ(run("r = Renderer:get_singleton() index = r:get_spatial_indexer()"), "");
	}

	// The nodes go with the state, while their index and renderer are still
	// there; the resources go before the object records are checked.
	void TearDown() override {
		lua_close(L);
		// The test that brings its own script renderer has already reset this pointer.
		if (renderer)
			(*renderer)->indexer = nullptr;
		memdelete(indexer);
		renderer.reset();
		// Teardown goes on from PersistTest, not LuaTest, because the Lua state was closed above.
		PersistTest::TearDown();
	}

	// eval's text of an expression that must fail, holding p_part.
	void expect_error(const std::string &p_expression, const std::string &p_part) {
		std::string got = eval(p_expression);
		EXPECT_EQ(got.rfind("error: ", 0), 0u) << p_expression << " gave " << got;
		EXPECT_NE(got.find(p_part), std::string::npos) << p_expression << " gave " << got;
	}

	// The recorded calls joined by "; " in the order made, for searching and for failure messages;
	// empty when nothing was recorded.
	std::string calls() {
		std::string text;
		for (const std::string &call : (*renderer)->calls)
			text += (text.empty() ? "" : "; ") + call;
		return text;
	}
};

// A scene whose current camera at (0,0,3) looks down -Z, drawn by the loop's
// own draw_current_camera into the recording renderer.
const char *const SCENE = R"(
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
function finish_scene()
	loop:set_scene_tree(nil)
	loop:delete() root:delete() camera:delete()
end
)";

TEST_F(SceneMeshBindings, MeshLevelsBoxesAndFlags) {
	ASSERT_EQ(run("sphere = r:make_sphere(8, 8, 1) m = MeshNode:new()"), "");
	// Levels 0 to 3 exist, so 4 is refused, and setting level 2 leaves level 1 empty. The huge box
	// prints its position "-50, -50, -50" directly followed by its size "100, 100, 100", which is
	// why "-50100" appears. Turning it off brings back the mesh's own box.
	expect_cases({
			{ "m:set_mesh(sphere) or m:get_mesh() == sphere", "true" },
			{ "m:get_mesh(0) == sphere and m:get_mesh(2) == nil", "true" },
			{ "m:set_mesh(sphere, 4)", "nil", { "Index lod_level out of size (MAX_LOD_LEVEL)." } },
			{ "m:get_mesh(4)", "nil", { "Index lod_level out of size (MAX_LOD_LEVEL)." } },
			{ "m:set_mesh(sphere, 2) or m:get_mesh(2) == sphere and m:get_mesh(1) == nil", "true" },
			{ "m:set_huge_AABB(true) or tostring(m:get_local_AABB().pos) .. tostring(m:get_local_AABB().size)", "-50, -50, -50100, 100, 100" },
			{ "m:get_huge_AABB()", "true" },
			{ "m:set_huge_AABB(false) or m:get_local_AABB() == sphere:get_AABB()", "true" },
			{ "m:set_billboard(nil) or m:get_billboard()", "false" },
			{ "m:get_parent_in_place()", "true" },
			{ "m:set_bone_name('hand') or m:get_bone_name()", "hand" },
			{ "m:get_skeleton()", "nil" },
	});
	expect_error("m:get_mesh(nil)", "argument #2 is 'nil'; 'number' expected.");
	// Leaving the flag out raises, while the explicit nil in the cases above counts as false.
	expect_error("m:set_billboard()", "'boolean' expected.");
	expect_error("m:set_post_matrix(nil)", "argument #2 is 'nil'; 'value' expected.");
	expect_error("m:draw(nil)", "argument #2 is 'nil'; 'value' expected.");
	// A copy of the geometry: what a script does to it stays with it.
	ASSERT_EQ(run("m:set_mesh(sphere) g = m:get_visible_geometry() f = g:get(0) f.vertex[0].x = 99"), "");
	// Two reads give equally many faces but separate objects, and the 99 written through `g` does
	// not show up in a fresh read.
	EXPECT_EQ(eval("g:size() > 0 and g:size() == m:get_visible_geometry():size()"), "true");
	EXPECT_EQ(eval("m:get_visible_geometry():get(0).vertex[0].x ~= 99 and rawequal(g, m:get_visible_geometry()) == false"), "true");
	EXPECT_EQ(run("m:delete()"), "");
}

TEST_F(SceneMeshBindings, ScriptMeshOverridesAnswerForTheEngine) {
	// The overrides return deliberately odd values, nothing, 7 and 1, to show how a Lua result is
	// turned into the C++ return type.
	ASSERT_EQ(run(R"(
		class("Flagged", Lua__MeshNode)
		function Flagged:get_billboard() end
		function Flagged:get_bone_name() return 7 end
		function Flagged:get_huge_AABB() return 1 end
		n = Flagged:new()
		n:set_billboard(true))"),
			"");
	// MeshNode.method(n) makes the virtual call and lands in the Lua override, while
	// n:MeshNode__method() goes straight to the engine's version. Nothing becomes false, 7 becomes
	// the text "7" and 1 becomes true. The base bone name is empty, hence "7/".
	expect_cases({
			{ "MeshNode.get_billboard(n)", "false" },
			{ "n:MeshNode__get_billboard()", "true" },
			{ "MeshNode.get_bone_name(n) .. '/' .. n:MeshNode__get_bone_name()", "7/" },
			{ "tostring(MeshNode.get_huge_AABB(n)) .. tostring(n:MeshNode__get_huge_AABB())", "truefalse" },
			{ "n:MeshNode__get_parent_in_place()", "true" },
	});
	EXPECT_EQ(run("n:delete()"), "");
}

// The loop's own draw_current_camera, against a renderer and an index both
// written in Lua: the calls come in the order the frame makes them.
TEST_F(SceneMeshBindings, DefaultCameraDrawingAgainstScriptRendererAndIndex) {
	renderer.reset(); // the script renderer becomes the one renderer
	// The index is created before the renderer, so get_spatial_indexer has an object to return
	// whenever the engine asks for it. The methods write to `log` in call order, which the test
	// later compares as one string.
	ASSERT_EQ(run(R"lua(
		log = {}
		class("ScriptIndex", Lua__SpatialIndexer)
		function ScriptIndex:render() table.insert(log, "render") end
		class("ScriptRenderer", Lua__Renderer)
		function ScriptRenderer:frame_begin() table.insert(log, "frame_begin") end
		function ScriptRenderer:frame_end() table.insert(log, "frame_end") end
		function ScriptRenderer:render_clear(f, c, d)
			table.insert(log, "render_clear(" .. f .. ",(" .. c.r .. "," .. c.g .. "," .. c.b .. "," .. c.a .. ")," .. d .. ")")
		end
		function ScriptRenderer:render_set_matrix(mode, m) table.insert(log, "render_set_matrix") end
		function ScriptRenderer:get_spatial_indexer() return script_index end
		script_index = ScriptIndex:new()
		sr = ScriptRenderer:new())lua"),
			"");
	ASSERT_EQ(run(SCENE), "");
	ASSERT_EQ(run("loop:draw_current_camera()"), "");
	// The two render_set_matrix entries look alike because the logger leaves out their mode and
	// matrix. Both must come before the index renders, and everything lies between frame_begin and
	// frame_end.
	EXPECT_EQ(eval("table.concat(log, ' ')"),
			"frame_begin render_clear(3,(80,80,100,255),1) render_set_matrix render_set_matrix render frame_end");
	EXPECT_EQ(eval("script_index:add_global_light(nil)"), "nil");
	// Plain eval takes no list of expected reports, so the report is compared here and then taken,
	// leaving none for the checks that follow.
	EXPECT_EQ(report_messages(), std::vector<std::string>{ "Condition ' light.is_null() ' failed. returned: 0" });
	take_reports();
	expect_error("script_index:add_light(nil, 1)", "add_light");
	// ScriptIndex defines no create_spatial_object and the engine class has no body for it, so the
	// call must end as a Lua error.
	expect_error("SpatialIndexer.create_spatial_object(script_index)", "pure-virtual method SpatialIndexer::create_spatial_object not implemented.");
	// The scene goes first, while the renderer and index it was drawn with still exist.
	ASSERT_EQ(run("finish_scene() sr:delete() script_index:delete()"), "");
}

// A script draw runs once per frame in which the node is seen, with the
// inverse camera matrix; a script visual node without one raises.
TEST_F(SceneMeshBindings, ScriptDrawRunsOncePerVisibleFrame) {
	ASSERT_EQ(run(SCENE), "");
	// The render data is examined inside draw, where the engine hands it over, and the results are
	// left in globals. Entries are walked as column i % 4 and row i / 4, so i = 6 is column 2, row
	// 1. The pcall keeps the pure-virtual error from ending the draw; `plain` is looked up when
	// draw runs, so it may be assigned further down.
	ASSERT_EQ(run(R"(
		draws, inverse_error = 0, 0
		class("Drawn", Lua__MeshNode)
		function Drawn:draw(data)
			draws = draws + 1
			local expected = camera:get_global_matrix():inverse()
			for i = 0, 15 do
				local col, row = i % 4, math.floor(i / 4)
				inverse_error = math.max(inverse_error, math.abs(data.inv_camera_matrix:get(col, row) - expected:get(col, row)))
			end
			pure_ok, pure_message = pcall(VisualNode.draw, plain, data)
		end
		plain = Lua__VisualNode:new()
		d = Drawn:new()
		d:set_mesh(r:make_sphere(8, 8, 1))
		root:add_child(d)
		loop:draw_current_camera())"),
			"");
	EXPECT_EQ(eval("draws"), "1");
	EXPECT_EQ(eval("inverse_error <= 1e-5"), "true");
	EXPECT_EQ(eval("pure_ok"), "false");
	EXPECT_NE(eval("pure_message").find("pure-virtual method VisualNode::draw not implemented."), std::string::npos);
	// Hidden nodes are not drawn, so the count stays at 1.
	ASSERT_EQ(run("d:set_visible(false) loop:draw_current_camera()"), "");
	EXPECT_EQ(eval("draws"), "1");
	// Visible again but at z = 10, behind the camera that stands at z = 3 and looks towards -Z, so
	// the node is culled and the count still stays.
	ASSERT_EQ(run("d:set_visible(true) local behind = Matrix4() behind:set_translation(Vector3(0, 0, 10)) d:set_global_matrix(behind) loop:draw_current_camera()"), "");
	EXPECT_EQ(eval("draws"), "1");
	// The identity matrix puts the sphere back at the origin, in front of the camera, and the
	// count goes to 2.
	ASSERT_EQ(run("d:set_global_matrix(Matrix4()) loop:draw_current_camera()"), "");
	EXPECT_EQ(eval("draws"), "2");
	// Without a script draw the mesh node draws itself.
	ASSERT_EQ(run("Drawn.draw = nil"), "");
	(*renderer)->meshes.clear();
	// The recorded meshes were cleared just before, so the single entry belongs to this frame.
	ASSERT_EQ(run("loop:draw_current_camera()"), "");
	EXPECT_EQ((*renderer)->meshes.size(), 1u);
	ASSERT_EQ(run("root:remove_child(d) d:delete() plain:delete() finish_scene()"), "");
}

TEST_F(SceneMeshBindings, SegmentsFindMeshNodesAndListsAreRequired) {
	ASSERT_EQ(run(SCENE), "");
	ASSERT_EQ(run("m = MeshNode:new() m:set_mesh(r:make_sphere(8, 8, 1)) root:add_child(m) found = List_IAPIRef_()"), "");
	// A query adds to the list and does not empty it: the segment at y = 9 misses the unit sphere,
	// yet the size stays 1 from the first query. An explicit nil list passes the binding and is
	// reported by the engine.
	expect_cases({
			{ "index:get_objects_in_segment(Vector3(-5, 0, 0), Vector3(5, 0, 0), found) or found:size()", "1" },
			{ "found:begin():get() == m", "true" },
			{ "index:get_objects_in_segment(Vector3(-5, 9, 0), Vector3(5, 9, 0), found) or found:size()", "1" },
			{ "index:get_objects_in_segment(Vector3(), Vector3(1, 1, 1), nil)", "nil", { "Condition ' !objects ' failed." } },
			{ "index:remove_spatial_object(nil)", "nil", { "Condition ' !object ' failed. returned: 0" } },
	});
	// Unlike nil, a list left out altogether is stopped by the binding and raises.
	expect_error("index:get_objects_in_segment(Vector3(), Vector3(1, 1, 1))", "argument #4 is '[no object]'; 'List<IAPIRef>' expected.");
	expect_error("index:get_objects_in_segment(nil, Vector3(), found)", "argument #2 is 'nil'; 'value' expected.");
	// Starts with a new list, as the old one would still hold the earlier hit and hide the result.
	ASSERT_EQ(run("m:set_visible(false) found = List_IAPIRef_() index:get_objects_in_segment(Vector3(-5, 0, 0), Vector3(5, 0, 0), found)"), "");
	EXPECT_EQ(eval("found:size()"), "0");
	ASSERT_EQ(run("root:remove_child(m) m:delete() finish_scene()"), "");
}

TEST_F(SceneMeshBindings, SpatialObjectsAndLightsFromScripts) {
	ASSERT_EQ(run("node = Node:new() o = index:create_spatial_object() light = r:create_light()"), "");
	// set_owner gives back the owner just set, and the light methods the light they were given, so
	// a script can compare the result. A null light is reported and gives nil.
	expect_cases({
			{ "tolua.type(o)", "SpatialObject" },
			{ "o:set_owner(node) == node", "true" },
			{ "o:set_owner(nil)", "nil" },
			{ "index:add_light(light) == light", "true" },
			{ "index:add_global_light(light) == light", "true" },
			{ "index:remove_global_light(light) == light", "true" },
			{ "index:add_light(nil)", "nil", { "Condition ' light.is_null() ' failed. returned: 0" } },
	});
	// The callbacks take a C++ method object; a Lua function is not converted to one.
	expect_error("o:set_visible_callback(function() end)", "'const Method1<const SpatialRenderData&>' expected.");
	expect_error("o:set_draw_callback(nil)", "'value' expected.");
	// Deleting an object still filed takes it out first: a render and a query
	// afterwards never meet freed memory, and the script's handle is dead.
	ASSERT_EQ(run("o:set_owner(node) o:set_AABB(Rect3(Vector3(-1, -1, -1), Vector3(2, 2, 2))) o:delete()"), "");
	ASSERT_EQ(run(SCENE), "");
	// The deleted object's box reached from -1 to 1 on each axis, so this segment along x would
	// have crossed it. An empty result shows that the index no longer holds it.
	ASSERT_EQ(run("loop:draw_current_camera() found = List_IAPIRef_() index:get_objects_in_segment(Vector3(-5, 0, 0), Vector3(5, 0, 0), found)"), "");
	EXPECT_EQ(eval("found:size()"), "0");
	expect_error("o:set_AABB(Rect3())", "invalid 'self'");
	// An object removed through the index is dead to the script as well.
	ASSERT_EQ(run("p = index:create_spatial_object() index:remove_spatial_object(p)"), "");
	// The index destroyed the object itself, so the script must not delete it again, and its
	// handle refuses the call.
	expect_error("p:delete()", "invalid 'self'");
	ASSERT_EQ(run("finish_scene() node:delete()"), "");
}

// The largest difference between two matrices' entries.
const char *const MATRIX_GAP = R"(
function matrix_gap(a, b)
	local gap = 0
	for i = 0, 15 do
		gap = math.max(gap, math.abs(a:get(i % 4, math.floor(i / 4)) - b:get(i % 4, math.floor(i / 4))))
	end
	return gap
end
)";

// A two-bone chain, the tip turned and a child riding on it.
const char *const CHAIN = R"(
s = SkeletonNode:new()
s:set_bone_count(2)
local rest = Matrix4()
rest:set_translation(Vector3(0, 1, 0))
first = s:add_bone(0, "root", rest)
rest:set_translation(Vector3(0, 2, 0))
second = s:add_bone(1, "tip", rest, 0)
pose = Matrix4()
pose:rotate_z(0.5)
s:set_bone_pose(1, pose)
rider = Node:new()
rider:set_name("rider")
s:add_child(rider)
s:bind_child_to_bone(rider, 1)
s:process()
)";

TEST_F(SceneMeshBindings, SkeletonChainFeedsTheRendererAndMovesBoundChildren) {
	ASSERT_EQ(run(MATRIX_GAP), "");
	ASSERT_EQ(run(CHAIN), "");
	// The values joined are the two indices returned by add_bone, the tip's parent and the index
	// found by name.
	EXPECT_EQ(eval("first .. ' ' .. second .. ' ' .. s:get_bone_parent(1) .. ' ' .. s:get_bone_id('tip')"), "0 1 0 1");
	// The renderer's matrix for a bone is its current skeleton-space matrix times the inverse of
	// its rest matrix, so a bone at rest would give the identity.
	EXPECT_EQ(eval("matrix_gap(s:get_skeleton():get_bone_matrix(1), s:get_bone_skel_global(1) * s:get_bone_rest_global_inverse(1)) < 1e-5"), "true");
	EXPECT_EQ(eval("matrix_gap(s:get_skeleton_bone_matrix(1), s:get_skeleton():get_bone_matrix(1)) < 1e-5"), "true");
	// A bound child takes over the matrix of its bone, here with the tip's rotation included.
	EXPECT_EQ(eval("matrix_gap(rider:get_pose_matrix(), s:get_bone_skel_global(1)) < 1e-5"), "true");
	// The root rests at y = 1 and the tip 2 above it, giving y = 3. Turning the tip about z leaves
	// its own origin where it is.
	EXPECT_EQ(eval("s:get_bone_skel_global(1):get_translation():distance_to(Vector3(0, 3, 0)) < 1e-5"), "true");
	// A matrix read is the script's copy.
	ASSERT_EQ(run("local copy = s:get_bone_pose(1) copy:set_translation(Vector3(7, 7, 7))"), "");
	// Had the getter returned a view, the translation to (7, 7, 7) would now be in the bone's
	// pose.
	EXPECT_EQ(eval("matrix_gap(s:get_bone_pose(1), pose) < 1e-6"), "true");
	// The one scripted method, by name with or without arguments.
	expect_cases({
			{ "s:call('reset_pose')", "nil" },
			{ "s:get_bone_pose(1):is_identity()", "true" },
			{ "s:set_bone_pose(1, pose) or s:call('reset_pose', List_Variant_()) or s:get_bone_pose(1):is_identity()", "true" },
			{ "s:call('other')", "nil" },
	});
	expect_error("s:call()", "argument #2 is '[no object]'; 'string' expected.");
	// The argument list may be left out, as in the cases above, but an explicit nil is refused.
	expect_error("s:call('reset_pose', nil)", "argument #3");
	ASSERT_EQ(run("methods = List_IAPI__MethodInfo_() s:get_method_list(methods)"), "");
	// "1reset_pose" is the list size, 1, followed by the name of its one entry.
	EXPECT_EQ(eval("methods:size() .. methods:begin():get().name"), "1reset_pose");
	// Deleting the skeleton leaves its child alive, so the rider needs its own delete.
	ASSERT_EQ(run("s:delete() rider:delete()"), "");
}

TEST_F(SceneMeshBindings, BadBoneIndicesGiveNeutralValuesWithReports) {
	ASSERT_EQ(run(CHAIN), "");
	const char *outside = "Index p_bone out of size (bones.size()).";
	// CHAIN has bones 0 and 1, so -1 and 2 are the nearest indices outside. Each bad read reports
	// and gives an empty name, -1, false or the identity. The bad set_bone_name stores nothing, so
	// looking up 'x' finds no bone. Names must be unique, and a parent needs a lower index than
	// its bone, so bone 1 cannot be its own parent. A new skeleton has no bones, so even index 0
	// is refused.
	expect_cases({
			{ "s:get_bone_name(-1)", "", { outside } },
			{ "s:get_bone_name(2)", "", { outside } },
			{ "s:get_bone_parent(2)", "-1", { outside } },
			{ "s:is_bone_enabled(-1)", "false", { outside } },
			{ "s:get_bone_final(2):is_identity()", "true", { outside } },
			{ "s:get_bone_skel_global(-1):is_identity()", "true", { outside } },
			{ "s:get_bone_pose(2):is_identity()", "true", { outside } },
			{ "s:get_bone_rest(2):is_identity()", "true", { outside } },
			{ "s:get_bone_rest_global_inverse(-1):is_identity()", "true", { outside } },
			{ "s:set_bone_name(2, 'x') or s:get_bone_id('x')", "-1", { outside } },
			{ "s:add_bone(5, 'five', Matrix4())", "-1", { "Index p_index out of size (bones.size())." } },
			{ "s:get_bone_count()", "2" },
			{ "s:add_bone(1, 'root', Matrix4())", "-1", { "Condition ' get_bone_id(p_name) != -1 ' failed. returned: -1" } },
			{ "s:set_bone_parent(1, 1)", "nil", { "Condition ' p_parent >= p_bone ' failed." } },
			{ "SkeletonNode:new():get_bone_name(0)", "", { outside } },
			{ "s:bind_child_to_bone(nil, 1)", "nil", { "Condition ' p_child.is_null() ' failed." } },
			{ "s:bind_child_to_bone('nobody', 'tip')", "nil", { "Condition ' !node ' failed." } },
			{ "s:bind_child_to_bone('rider', 'nothing')", "nil", { "Condition ' bone == -1 ' failed." } },
			{ "s:get_method_list(nil)", "nil", { "Condition ' !p_list ' failed." } },
	});
	ASSERT_EQ(run("s:delete() rider:delete()"), "");
}

TEST_F(SceneMeshBindings, ScriptSkeletonTakesEveryCall) {
	// The pose is moved off the identity so that the cases can tell whether reset_pose really ran.
	ASSERT_EQ(run(R"(
		calls = {}
		class("Logged", Lua__SkeletonNode)
		function Logged:call(name, args) table.insert(calls, name) return 5 end
		function Logged:get_method_list(list) list:push_back(IAPI.MethodInfo("jump")) end
		k = Logged:new()
		k:set_bone_count(1)
		k:add_bone(0, "b", Matrix4())
		local p = Matrix4() p:set_translation(Vector3(1, 0, 0))
		k:set_bone_pose(0, p)
		methods = List_IAPI__MethodInfo_()
		k:get_method_list(methods))"),
			"");
	// The override answers 5 and the pose survives, since the engine's reset never runs. The
	// SkeletonNode__ form skips the override: it resets the pose and adds nothing to `calls`. The
	// base get_method_list appends to the list it is given, so "jump" plus one engine method makes
	// 2.
	expect_cases({
			{ "k:call('reset_pose')", "5" },
			{ "k:get_bone_pose(0):is_identity()", "false" },
			{ "k:SkeletonNode__call('reset_pose', List_Variant_())", "nil" },
			{ "k:get_bone_pose(0):is_identity()", "true" },
			{ "table.concat(calls, ',')", "reset_pose" },
			{ "methods:begin():get().name", "jump" },
			{ "k:SkeletonNode__get_method_list(methods) or methods:size()", "2" },
	});
	ASSERT_EQ(run("k:delete()"), "");
}

TEST_F(SceneMeshBindings, PrimitiveRecordArraysAreCheckedAndAliased) {
	ASSERT_EQ(run("p = PrimitiveListNode.Primitive()"), "");
	const char *range = "array indexing out of range.";
	// An assignment is a statement in Lua, so those cases wrap it in a function called on the
	// spot. Indices and counts may be numeric strings, and nil stores false in a flag. An element
	// read from an array is a view: `v`, taken before normals[1] is assigned, then reads the new
	// y, 2.
	expect_cases({
			{ "p.points .. tostring(p.use_colors) .. tostring(p.use_normals) .. tostring(p.texture)", "0falsefalsenil" },
			{ "p.uvs[0] + p.uvs[7] .. ' ' .. p.colors[3].a .. ' ' .. p.vertices[3].x", "0 255 0" },
			{ "p.vertices['2'] == p.vertices[2]", "true" },
			{ "(function() p.points = '3' return p.points end)()", "3" },
			{ "(function() p.use_colors = nil return p.use_colors end)()", "false" },
			{ "(function() p.vertices[0].x = 4 return p.vertices[0].x end)()", "4" },
			{ "(function() local v = p.normals[1] p.normals[1] = Vector3(1, 2, 3) return v.y end)()", "2" },
			{ "(function() p.uvs[7] = 0.5 return p.uvs[7] end)()", "0.5" },
			{ "(function() p.texture = nil return p.texture end)()", "nil" },
	});
	// A statement that must raise, with a part of the error text. These go through run, not eval,
	// because assignments are not expressions.
	struct Refused {
		const char *statement;
		const char *message;
	};
	// Valid indices are 0 to 3 for the corner arrays and 0 to 7 for uvs, two per corner, so -1, 4
	// and 8 fall just outside. A value of the wrong type is refused on assignment.
	const Refused refused[] = {
		{ "p.vertices[-1] = Vector3()", range },
		{ "return p.vertices[4]", range },
		{ "return p.colors[-1]", range },
		{ "return p.uvs[8]", range },
		{ "return p.vertices.x", "invalid type in array indexing." },
		{ "p.points = true", "invalid type in variable assignment." },
		{ "p.vertices[0] = Color()", "invalid type in variable assignment." },
		{ "p.colors[0] = Vector3()", "invalid type in variable assignment." },
		{ "p.normals[0] = 5", "invalid type in variable assignment." },
		{ "p.uvs[0] = Vector3()", "invalid type in variable assignment." },
	};
	for (const Refused &r : refused) {
		std::string error = run(r.statement);
		EXPECT_NE(error.find(r.message), std::string::npos) << r.statement << " gave " << error;
	}
}

// What the node draws comes from its own copies; a record a script keeps
// changing, or one with more corners than the arrays hold, changes nothing.
TEST_F(SceneMeshBindings, PrimitiveListDrawsItsOwnCopies) {
	ASSERT_EQ(run(SCENE), "");
	// The y = 50 is written after add_primitive, so it would reach the list only if the list
	// shared the script's record.
	ASSERT_EQ(run(R"(
		list = Lua__PrimitiveListNode:new()
		tri = PrimitiveListNode.Primitive:new_local()
		tri.points = 3
		tri.vertices[0] = Vector3(-1, 0, 0)
		tri.vertices[1] = Vector3(1, 0, 0)
		tri.vertices[2] = Vector3(0, 1, 0)
		list:add_primitive(tri)
		tri.vertices[2].y = 50
		root:add_child(list))"),
			"");
	// x runs from -1 to 1 and y from 0 to 1, giving "2, 1, 0"; a shared record would give a height
	// of 50. The record with 5 points is refused as a whole, so the box does not change.
	expect_cases({
			{ "tostring(list:get_local_AABB().size)", "2, 1, 0" },
			{ "(function() tri.points = 5 list:add_primitive(tri) return tostring(list:get_local_AABB().size) end)()", "2, 1, 0",
					{ "Condition ' p_primitive.points<0 || p_primitive.points>MAX_POINTS ' failed." } },
	});
	(*renderer)->calls.clear();
	ASSERT_EQ(run("loop:draw_current_camera()"), "");
	// The recorder was cleared before this frame. The triangle must appear with its original third
	// corner, and nothing may be drawn with 5 points.
	EXPECT_NE(calls().find("render_primitive 3 (-1,0,0) (1,0,0) (0,1,0)"), std::string::npos) << calls();
	EXPECT_EQ(calls().find("render_primitive 5"), std::string::npos) << calls();
	expect_error("list:add_primitive(nil)", "argument #2 is 'nil'; 'value' expected.");
	ASSERT_EQ(run("list:clear_primitive_list()"), "");
	// With no primitives left the box is zero in both position and size and keeps nothing of the
	// old extent.
	EXPECT_EQ(eval("tostring(list:get_local_AABB().pos) .. ' ' .. tostring(list:get_local_AABB().size)"), "0, 0, 0 0, 0, 0");
	ASSERT_EQ(run("root:remove_child(list) list:delete() finish_scene()"), "");
}

} // namespace
