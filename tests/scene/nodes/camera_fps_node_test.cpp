/*
 * Checks a camera that heads for a goal at a set distance from its node. Each process call wraps
 * the yaw, clamps the pitch, finds the goal, shortens it if a wall is in the way, and moves the
 * camera towards it no faster than the speed allows. The camera is a child with a global matrix,
 * so it stays where it is when the node moves and has to catch up. Tests use a huge speed to reach
 * the goal in one frame, or speed 0 to hold the camera still.
 */
#include "scene/nodes/camera_fps_node.h"
#include "scene/nodes/camera_test_support.h"

namespace {

const float PI = 3.14159265f;

class CameraFPSNodeTest : public CameraTest {
protected:
	// A controller in the scene looking at its own origin, so the target
	// and the wanted eye lie on the Z axis at yaw and pitch 0.
	IRef<CameraFPSNode> make_controller(float p_distance, float p_speed) {
		IRef<CameraFPSNode> controller = memnew(CameraFPSNode);
		controller->set_name("fps");
		root->add_child(controller);
		// The maximum goes first because set_distance caps its value at it: the bounds test below
		// asks for 9 under a maximum of 5 and gets 5.
		controller->set_max_distance(p_distance);
		controller->set_distance(p_distance);
		controller->set_speed(p_speed);
		controller->set_lookat_adjust(Vector3());
		return controller;
	}
	static Vector3 camera_position(const IRef<CameraFPSNode> &p_controller) {
		return p_controller->get_camera()->get_global_matrix().get_translation();
	}
};

TEST_F(CameraFPSNodeTest, TheCameraIsAGlobalChildMadeOnceAndTheNodeRunsInGameFrames) {
	IRef<CameraFPSNode> controller = make_controller(1.7f, 0);
	EXPECT_EQ(str(controller->get_type()), "CameraFPSNode");
	EXPECT_TRUE(controller->is_type("Node"));
	EXPECT_EQ(controller->get_process_flags(), 9);
	ASSERT_FALSE(controller->get_camera().is_null());
	EXPECT_EQ(controller->get_child_count(), 1);
	EXPECT_EQ(controller->get_camera()->get_matrix_mode(), int(Node::MATRIX_MODE_GLOBAL));
	controller->init(); // a second init finds the camera and makes none
	EXPECT_EQ(controller->get_child_count(), 1);

	// At this speed a 0.1 s frame allows 100 units, far more than the 1.7 to the goal, so only the
	// missing game mode can hold the camera at the origin.
	controller->set_speed(1000);
	loop->iteration(0.1f);
	expect_vector(camera_position(controller), Vector3()); // no game mode, no frame callback
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->iteration(0.1f);
	expect_vector(camera_position(controller), Vector3(0, 0, 1.7f));
	expect_no_reports();
}

TEST_F(CameraFPSNodeTest, TheSpeedLimitsEachStepAndTheLastStepLandsOnTheGoal) {
	IRef<CameraFPSNode> controller = make_controller(1.7f, 100);
	// The goal is now z = 10 + 1.7 = 11.7, while one frame at speed 100 covers only 100 / 60 =
	// 1.67 units.
	controller->set_global_matrix(translation(0, 0, 10)); // the camera keeps its place
	controller->process(1.0f / 60);
	expect_vector(camera_position(controller), Vector3(0, 0, 100.0f / 60));
	// Only 0.7 is left to go, less than the 1.67 a frame allows. The camera must land on the goal
	// without passing it, hence the exact comparison.
	controller->force_position(Vector3(0, 0, 11));
	controller->process(1.0f / 60);
	EXPECT_EQ(camera_position(controller).z, 11.7f);

	// Speed 0 never moves the camera; it only turns towards the target.
	controller->set_speed(0);
	controller->force_position(Vector3(0, 5, 11.7f));
	controller->process(1.0f / 60);
	Matrix4 view = controller->get_camera()->get_global_matrix();
	expect_vector(view.get_translation(), Vector3(0, 5, 11.7f));
	expect_vector(view.get_z(), Vector3(0, 5, 1.7f).get_normalized()); // -Z looks at (0, 0, 10)
	expect_no_reports();
}

TEST_F(CameraFPSNodeTest, AWallPullsTheGoalInFrontOfItOrOneUnitFromTheTarget) {
	struct Case {
		float wall_z; // the wall's centre; its near face is 0.5 closer
		float goal_z;
	} cases[] = {
		{ 5.0f, 4.3f }, // 0.2 in front of the face at 4.5
		{ 1.5f, 1.0f }, // 0.2 in front would be closer than 1 to the target
		{ 0.55f, 1.0f }, // the face within 0.1 of the target: one unit out, inside the wall
	};
	for (const Case &c : cases) {
		// A speed of 1e6 allows over 16000 units a frame, so one process call shows the goal
		// itself.
		IRef<CameraFPSNode> controller = make_controller(10, 1e6f);
		add_wall_at_z(c.wall_z);
		controller->process(1.0f / 60);
		EXPECT_NEAR(camera_position(controller).z, c.goal_z, 1e-4) << "wall at " << c.wall_z;
		// The controller and its wall go before the next case, so each segment meets only the wall
		// of its own row.
		root->remove_child(controller);
		clear_walls();
	}
	expect_no_reports();
}

TEST_F(CameraFPSNodeTest, ProcessWrapsTheYawAndClampsThePitch) {
	// The yaw is brought into one turn from 0: 7 becomes about 0.717 and -1 about 5.283. The pitch
	// stops at 3/8 of PI, about 1.178, on either side, short of looking straight up or down.
	struct Case {
		float pitch_delta, yaw_delta, pitch, yaw;
	} cases[] = {
		{ 0, 7, 0, 7 - 2 * PI },
		{ 0, -1, 0, 2 * PI - 1 },
		{ -1, 0, -1, 0 },
		{ -5, 0, -3 * PI / 8, 0 },
		{ 5, 0, 3 * PI / 8, 0 },
	};
	for (const Case &c : cases) {
		IRef<CameraFPSNode> controller = make_controller(1.7f, 0);
		controller->rotate(c.pitch_delta, c.yaw_delta);
		EXPECT_EQ(controller->get_yaw(), c.yaw_delta); // rotate itself neither wraps nor clamps
		controller->process(1.0f / 60);
		EXPECT_NEAR(controller->get_pitch(), c.pitch, 1e-5);
		EXPECT_NEAR(controller->get_yaw(), c.yaw, 1e-5);
	}
	expect_no_reports();
}

TEST_F(CameraFPSNodeTest, TheDistanceStaysInItsBoundsAndTheMaximumWins) {
	IRef<CameraFPSNode> controller = memnew(CameraFPSNode);
	EXPECT_EQ(controller->get_distance(), 1.7f);
	// A minimum above the maximum is stored as given, but the distance stays at 1.7 because the
	// maximum has the last word.
	controller->set_min_distance(3);
	EXPECT_EQ(controller->get_min_distance(), 3.0f);
	EXPECT_EQ(controller->get_distance(), 1.7f);
	// Neither a negative maximum nor a minimum of 0 is taken; the bounds stay at 1.7 and 3.
	controller->set_max_distance(-1);
	controller->set_min_distance(0);
	EXPECT_EQ(controller->get_max_distance(), 1.7f);
	EXPECT_EQ(controller->get_min_distance(), 3.0f);
	controller->set_max_distance(5);
	controller->set_distance(9);
	EXPECT_EQ(controller->get_distance(), 5.0f);
	// Lowering the maximum pulls the current distance from 5 to 4 at once, without another
	// set_distance.
	controller->set_max_distance(4);
	EXPECT_EQ(controller->get_distance(), 4.0f);
	controller->set_min_distance(4.5f);
	EXPECT_EQ(controller->get_distance(), 4.0f);
	expect_no_reports();
}

// The adjust moves the target but not the eye, which stays at (0, 0, 1.7). In the second case the
// target is one unit straight below it, so the view runs along the up vector and no sideways axis
// can be derived from the two.
TEST_F(CameraFPSNodeTest, ALookAtWithoutABasisKeepsThePreviousMatrix) {
	struct Case {
		const char *what;
		Vector3 lookat_adjust;
	} cases[] = {
		{ "eye on the target", Vector3(0, 0, 1.7f) },
		{ "looking along the up vector", Vector3(0, -1, 1.7f) },
	};
	for (const Case &c : cases) {
		IRef<CameraFPSNode> controller = make_controller(1.7f, 1e6f);
		controller->process(1.0f / 60);
		Matrix4 before = controller->get_camera()->get_global_matrix();
		controller->set_lookat_adjust(c.lookat_adjust);
		controller->process(1.0f / 60);
		Matrix4 after = controller->get_camera()->get_global_matrix();
		EXPECT_TRUE(is_finite(after)) << c.what;
		EXPECT_TRUE(after == before) << c.what;
	}
	expect_no_reports();
}

TEST_F(CameraFPSNodeTest, WithoutInitNothingIsTouchedAndEachCallReports) {
	CameraFPSNode *controller = memnew(CameraFPSNode); // never referenced: init never ran
	const char *const file = "scene/nodes/camera_fps_node.cpp";
	const char *const message = "Condition ' camera.is_null() ' failed.";
	// Each report is checked before the next call, so every call is shown to report once by
	// itself.
	controller->process(0.1f);
	expect_single_report(file, message);
	controller->force_position(Vector3(1, 2, 3));
	expect_single_report(file, message);
	EXPECT_TRUE(controller->get_camera().is_null());
	expect_single_report(file, std::string(message) + " returned: IRef<CameraNode>()");
	EXPECT_EQ(controller->get_child_count(), 0);
	// No IRef holds this object, so nothing else would free it.
	memdelete(controller);
}

} // namespace
