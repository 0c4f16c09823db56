#include "collision/plane_volume.h"
#include "drivers/sdl_display_test_support.h"
#include "collision/sphere_volume.h"
#include "drivers/posix/time_posix.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/sql_client_sqlite.h"
#include "main/engine_run_support.h"
#include "physics/broad_phase_basic.h"
#include "scene/main/scene_main_loop.h"
#include "scene/nodes/collision_node.h"
#include "scene/nodes/rigid_body_node.h"
#include "scene/nodes/scene_node.h"

// A stored scene with physics, instanced again from an SQLite object store:
// a ball five units above a floor falls and rests on it.

namespace {

template <class T>
IAPIRef create_node(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef(memnew(T));
}

IAPI::MethodInfo creation_param(int p_type, const char *p_name) {
	IAPI::MethodInfo info;
	info.parameters.push_back(IAPI::MethodInfo::ParamInfo(p_type, p_name));
	return info;
}

class StoredPhysicsSceneTest : public ObjectDBTest {
protected:
	TimePosix time;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;
	SceneMainLoop *loop = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		BroadPhaseBasic::make_default();
		persist->register_type("SceneNode", SceneNode::create, false);
		persist->register_type("CollisionNode", create_node<CollisionNode>, false);
		persist->register_type("RigidBodyNode", create_node<RigidBodyNode>, false);
		persist->register_type("PlaneVolume", PlaneVolume::create, true, creation_param(Variant::PLANE, "plane"));
		persist->register_type("SphereVolume", SphereVolume::create, true, creation_param(Variant::REAL, "radius"));
		client = memnew(SQL_Client_SQLite(path("scenes.db")));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
		loop = memnew(SceneMainLoop);
	}
	void TearDown() override {
		loop->set_scene_tree(IRef<SceneNode>());
		memdelete(loop);
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		ObjectDBTest::TearDown();
	}

	// The scene as an editor would store it; its id.
	ObjID store_drop_scene() {
		IRef<SceneNode> scene = memnew(SceneNode);
		IRef<CollisionNode> floor = memnew(CollisionNode);
		floor->set_name("floor");
		scene->add_child(floor);
		floor->set_owner(IRef<Node>(scene));
		floor->set_volume(IRef<Volume>(memnew(PlaneVolume(Plane(Vector3(0, 1, 0), 0)))));
		IRef<RigidBodyNode> ball = memnew(RigidBodyNode);
		ball->set_name("ball");
		scene->add_child(ball);
		ball->set_owner(IRef<Node>(scene));
		Matrix4 above;
		ball->set_global_matrix(above.load_translate(0, 5, 0));
		ball->set_volume(IRef<Volume>(memnew(SphereVolume(0.5f))));
		EXPECT_EQ(persist->save("scenes/drop", scene), OK);
		return scene->get_ID();
	}
};

TEST_F(StoredPhysicsSceneTest, ALoadedBallStartsWhereItWasStoredAndRestsOnTheFloor) {
	ObjID id = store_drop_scene();
	ASSERT_NE(id, OBJ_INVALID_ID);
	Table<String, Variant> params;
	params.set("instance_from", int(id));
	IRef<SceneNode> scene = IRef<SceneNode>(SceneNode::create("SceneNode", params));
	ASSERT_FALSE(scene.is_null());
	IRef<RigidBodyNode> ball = scene->get_node("ball");
	IRef<CollisionNode> floor = scene->get_node("floor");
	ASSERT_FALSE(ball.is_null());
	ASSERT_FALSE(floor.is_null());
	ASSERT_TRUE(ball->get_rigid_body());
	ASSERT_TRUE(floor->get_static_body());
	EXPECT_EQ(ball->get_rigid_body()->get_transform().get_translation().y, 5.0f); // not the origin

	loop->set_scene_tree(scene);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	for (int i = 0; i < 120; i++) // two seconds of steps
		loop->iteration(1.0f / 60);
	EXPECT_NEAR(ball->get("matrix/position").get_vector3().y, 0.5f, 0.01);
	expect_no_reports();
}

// The same scene played by a game: the folder's game.cfg selects the store
// the test wrote, and main.lua loads the scene by path, runs two seconds of
// steps in game mode and reads the ball's position through IAPI get. The
// engine registers its node types as Main is made, so this needs a display.
const char *const DROP_MAIN = R"(
local main = Main:create()
local scene = IAPI_Persist:get_singleton():load("scenes/drop")
local loop = SceneMainLoop:new()
loop:set_scene_tree(scene)
loop:set_process_flags(1)
for _ = 1, 120 do
	loop:iteration(1 / 60)
end
local height = scene:get_node("ball"):get("matrix/position").y
print(string.format("ball at %.2f", height))
loop:set_scene_tree(nil)
loop:delete()
main:delete()
if math.abs(height - 0.5) > 0.01 then
	os.exit(1)
end
)";

class GLStoredPhysicsSceneScript : public StoredPhysicsSceneTest {
protected:
	void SetUp() override {
		StoredPhysicsSceneTest::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLStoredPhysicsSceneScript, TheGameLoadsTheSceneAndTheBallRestsOnTheFloor) {
	ASSERT_NE(store_drop_scene(), OBJ_INVALID_ID);
	std::string folder = tmp.get();
	write_text(folder + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"scenes.db\"\n");
	write_text(folder + "/main.lua", DROP_MAIN);
	EngineRun run = run_engine({ folder }, folder);
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_EQ(run.output, "ball at 0.50\n") << run.errors;
}

} // namespace
