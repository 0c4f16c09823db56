#include "collision/physics_test_fixture.h"
#include "lua/lua_test_support.h"
#include "os/file_test_support.h"

#include "collision/convex_polygon_volume.h"
#include "collision/pill_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "physics/physics.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"
#include "test_paths.h"

// Volumes written in Lua as the engine sees them: the separators and bodies
// call the wrappers' virtual methods, which hand what the script answers
// back within the buffers the engine gave. The script sphere
// (physics/script_ball.lua) answers every query a body and the world make.

namespace {

// The script sphere, as the engine-run volume scripts use it too.
std::string sphere_class() {
	Bytes text = read_bytes(test_data_path("/lua/physics/script_ball.lua"));
	return std::string(text.begin(), text.end());
}

// Triangle sets reach scripts only from the engine; a cube's twelve
// triangles, wound clockwise seen from outside.
DVector<Face3> cube_triangles(bool p_open) {
	const Vector3 c[8] = { Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1), Vector3(-1, 1, -1),
		Vector3(-1, -1, 1), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(-1, 1, 1) };
	const int quads[6][4] = { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 3, 7, 6, 2 }, { 0, 4, 7, 3 }, { 1, 2, 6, 5 } };
	DVector<Face3> faces;
	for (int q = p_open ? 1 : 0; q < 6; q++) {
		const int *i = quads[q];
		faces.push_back(Face3(c[i[0]], c[i[2]], c[i[1]]));
		faces.push_back(Face3(c[i[0]], c[i[3]], c[i[2]]));
	}
	return faces;
}

class VolumeWrapperTest : public LuaTest {
	StillClock clock;

protected:
	void SetUp() override {
		LuaTest::SetUp();
		BroadPhaseBasic::make_default();
	}

	// The engine object of the global p_name, with a reference of its own.
	IRef<Volume> global_volume(const char *p_name) {
		lua_getglobal(L, p_name);
		IRef<Volume> volume = lua_to_iref(L, -1, nullptr);
		lua_pop(L, 1);
		return volume;
	}

	IRef<Volume> script_ball(float p_radius) {
		EXPECT_EQ(run(sphere_class()), "");
		EXPECT_EQ(run("ball = LuaBall:new() ball.radius = " + std::to_string(p_radius)), "");
		return global_volume("ball");
	}

	void TearDown() override {
		run("ball = nil script = nil");
		collect();
		LuaTest::TearDown();
	}
};

TEST_F(VolumeWrapperTest, ScriptSphereAnswersTheEngineLikeTheEnginesSphere) {
	IRef<Volume> scripted = script_ball(1.5f);
	SphereVolume native(1.5f);
	const Matrix4 transforms[] = { Matrix4(), translated(3, -2, 7) };
	const Vector3 axes[] = { Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0.6f, 0, 0.8f) }; // the unit axes separators use
	for (const Matrix4 &t : transforms)
		for (const Vector3 &axis : axes) {
			float min_s = 0, max_s = 0, min_n = 0, max_n = 0;
			scripted->project_range(axis, t, min_s, max_s);
			native.project_range(axis, t, min_n, max_n);
			EXPECT_NEAR(min_s, min_n, 1e-5);
			EXPECT_NEAR(max_s, max_n, 1e-5);
			Vector3 on_script[Volume::MAX_SUPPORTS], on_native[Volume::MAX_SUPPORTS];
			int count_s = 0, count_n = 0;
			scripted->get_support(axis, t, on_script, count_s, Volume::MAX_SUPPORTS);
			native.get_support(axis, t, on_native, count_n, Volume::MAX_SUPPORTS);
			ASSERT_EQ(count_s, count_n);
			EXPECT_VEC_NEAR(on_script[0], on_native[0].x, on_native[0].y, on_native[0].z, 1e-5f);
		}
	EXPECT_EQ(scripted->get_volume_type(), Volume::SPHERE);
	expect_no_reports();
}

TEST_F(VolumeWrapperTest, ScriptVolumeRestsOnAPlaneInTheWorld) {
	IRef<Volume> scripted = script_ball(1);
	Physics world;
	StaticBody floor(IRef<Volume>(memnew(PlaneVolume)));
	floor.teleport(Matrix4());
	RigidBody dropped(1, scripted);
	dropped.set_transform(translated(0, 4, 0));
	world.register_body(&floor);
	world.register_body(&dropped);
	for (int i = 0; i < 180; i++)
		world.process(1.0f / 60);
	EXPECT_NEAR(dropped.get_transform().get_translation().y, 1, 0.02);
	world.remove_body(&dropped);
	world.remove_body(&floor);
	expect_no_reports();
}

// A script volume that reports the type of a class it is not meets every
// kind of partner: the separators go by class and report, never reading a
// class's fields from an object without them.
TEST_F(VolumeWrapperTest, ScriptVolumeReportingAnotherClassTypeIsNotTakenForIt) {
	IRef<Volume> scripted = script_ball(1);
	const IRef<Volume> partners[] = { memnew(SphereVolume(1)), memnew(ConvexPolygonVolume(Vector3(1, 1, 1))), memnew(PillVolume(1, 1)),
		memnew(PlaneVolume), memnew(TriangleMeshVolume(cube_triangles(false))) };
	for (int type : { Volume::SPHERE, Volume::CONVEX_POLYGON, Volume::PLANE, Volume::PILL, Volume::TRIANGLE_MESH })
		for (const IRef<Volume> &partner : partners) {
			ASSERT_EQ(run("function LuaBall:get_volume_type() return " + std::to_string(type) + " end"), "");
			Physics world;
			StaticBody fixed(partner);
			fixed.teleport(Matrix4());
			RigidBody moving(1, scripted);
			moving.set_transform(translated(0, 0.5f, 0));
			world.register_body(&fixed);
			world.register_body(&moving);
			for (int step = 0; step < 3; step++) // pairs form on the step after registration
				world.process(1.0f / 60);
			world.remove_body(&moving);
			world.remove_body(&fixed);
		}
	std::string refusals;
	for (const CapturedReport &report : take_reports())
		refusals += report.message + "\n";
	for (const char *refusal : { "!plane_volume", "!convex_A || !convex_B", "!CurvedConvexPair::fits(p_A, p_B)", "!capsule_A || !capsule_B" })
		EXPECT_NE(refusals.find(refusal), std::string::npos) << refusal << " in\n"
															 << refusals;
}

// A script's get_support answer as the engine reads it, into a buffer whose
// tail is marked to show what was written.
struct SupportCase {
	const char *body; // of get_support(self, direction, transform, point, count, max)
	int max;
	int count;
	int written; // points the engine finds changed
};

TEST_F(VolumeWrapperTest, ScriptSupportIsClampedToWhatTheScriptGave) {
	const SupportCase cases[] = {
		{ "p_point.x = 1", 32, 1, 1 },
		{ "p_point.x = 1 return 0", 32, 0, 1 },
		{ "return 5, { Vector3(1, 0, 0), Vector3(2, 0, 0) }", 32, 2, 2 },
		{ "return 3, { Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0) }", 2, 2, 2 },
		{ "return -4", 32, 0, 1 },
		{ "return 40, { Vector3(1, 0, 0), 'not a point', Vector3(3, 0, 0) }", 32, 1, 1 },
		{ "p_point.x = 1 return 9", 0, 0, 0 },
	};
	IRef<Volume> scripted = script_ball(1);
	for (const SupportCase &c : cases) {
		ASSERT_EQ(run(std::string("function LuaBall:get_support(p_direction, p_transform, p_point, p_count, p_max) ") + c.body + " end"), "");
		Vector3 marker(-7, -7, -7);
		Vector3 buffer[Volume::MAX_SUPPORTS];
		for (Vector3 &v : buffer)
			v = marker;
		int count = 17;
		scripted->get_support(Vector3(0, 1, 0), Matrix4(), buffer, count, c.max);
		EXPECT_EQ(count, c.count) << c.body;
		int written = 0;
		for (const Vector3 &v : buffer)
			written += !(v == marker);
		EXPECT_EQ(written, c.written) << c.body;
	}
	expect_no_reports();
}

TEST_F(VolumeWrapperTest, ScriptRangeAndTypeAnswersKeepTheEngineInRange) {
	struct RangeCase {
		const char *body;
		float min, max;
	};
	const RangeCase cases[] = {
		{ "", 5, 7 },
		{ "return -1", -1, 7 },
		{ "return nil, 3", 5, 3 },
		{ "return 'a', 'b'", 5, 7 },
		{ "return -2, 2", -2, 2 },
	};
	IRef<Volume> scripted = script_ball(1);
	for (const RangeCase &c : cases) {
		ASSERT_EQ(run(std::string("function LuaBall:project_range() ") + c.body + " end"), "");
		float min = 5, max = 7;
		scripted->project_range(Vector3(1, 0, 0), Matrix4(), min, max);
		EXPECT_EQ(min, c.min) << c.body;
		EXPECT_EQ(max, c.max) << c.body;
	}
	struct TypeCase {
		const char *body;
		int type;
		size_t reports;
	};
	const TypeCase types[] = { { "return 7", 7, 0 }, { "return 3.9", 3, 0 }, { "", 0, 0 }, { "return 'x'", 0, 0 }, { "return 100", 0, 1 }, { "return -1", 0, 1 } };
	for (const TypeCase &c : types) {
		ASSERT_EQ(run(std::string("function LuaBall:get_volume_type() ") + c.body + " end"), "");
		EXPECT_EQ(int(scripted->get_volume_type()), c.type) << c.body;
		EXPECT_EQ(take_reports().size(), c.reports) << c.body;
	}
}

TEST_F(VolumeWrapperTest, TrianglesFromTheEngineBuildAndTestPolyhedra) {
	lua_push_copy(L, cube_triangles(false), "DVector<Face3>");
	lua_setglobal(L, "cube");
	lua_push_copy(L, cube_triangles(true), "DVector<Face3>");
	lua_setglobal(L, "open_box");
	expect_cases({
			{ "ConvexPolygonVolume:is_geometry_convex(cube)", "true" },
			{ "ConvexPolygonVolume:is_geometry_closed(cube)", "true" },
			{ "ConvexPolygonVolume:is_geometry_closed(open_box)", "false" },
			{ "ConvexPolygonVolume:new(cube):get_face_count()", "6" },
			{ "ConvexPolygonVolume:new(cube):get_vertex_count()", "8" },
			{ "Lua__ConvexPolygonVolume:new(cube):get_edge_count()", "12" },
			{ "TriangleMeshVolume:new(cube):is_concave()", "true" },
			{ "#select(2, TriangleMeshVolume:new(cube):get_support(Vector3(0, 1, 0), Matrix4(), nil, 0, 32))", "1" },
	});
	run("cube = nil open_box = nil");
}

// Scripts change a polyhedron through the same setters as the engine, so
// what the engine keeps from it (a level's block tests) is worked out again.
TEST_F(VolumeWrapperTest, ScriptChangesToAPolyhedronMoveItsChangeCount) {
	const char *const changes[] = {
		"box:set_vertex(3, Vector3(0, 5, 0))",
		"box:set_face_index(2, 1, 7)",
		"box:set_edge_v1(4, 0)",
		"box:set_edge_v2(4, 6)",
		"box:set('verts/1', Vector3(2, 2, 2))",
		"box:set('faces/0/indices', box:get('faces/1/indices'))",
		"box:set('edges/0', box:get('edges/1'))",
	};
	for (const char *change : changes) {
		SCOPED_TRACE(change);
		ASSERT_EQ(run("box = ConvexPolygonVolume:new(Vector3(1, 1, 1))"), "");
		IRef<Volume> held = global_volume("box");
		const ConvexPolygonVolume &box = static_cast<const ConvexPolygonVolume &>(*held.ptr());
		Uint64 before = box.get_change_count();
		ASSERT_EQ(run(change), "");
		EXPECT_NE(box.get_change_count(), before);
	}
	run("box = nil");
}

TEST_F(VolumeWrapperTest, DeleteLeavesAnEngineHolderItsVolume) {
	ASSERT_EQ(run("box = ConvexPolygonVolume:new(Vector3(1, 1, 1))"), "");
	IRef<Volume> held = global_volume("box");
	ASSERT_EQ(run("box:delete() collectgarbage() collectgarbage()"), "");
	EXPECT_EQ(eval("box:get_face_count()"), "error: test:1: invalid 'self' in function 'get_face_count'");
	float min = 0, max = 0;
	held->project_range(Vector3(1, 0, 0), Matrix4(), min, max);
	EXPECT_EQ(min, -1);
	EXPECT_EQ(max, 1);
	EXPECT_EQ(refcount(held), 1);
	run("box = nil");
}

} // namespace
