/*
 * Checks how a following camera trails its node. A test moves or turns the node, runs process with
 * a step of its choice, and compares two results: the wanted place, which get_camera_position
 * returns, and the eye, which is where the camera child really stands. The two agree until
 * something blocks the way or no view can be built. Most tests begin from a controller already
 * settled at (0, 0, 4).
 */
#include "scene/nodes/camera_follow_node.h"
#include "scene/nodes/camera_test_support.h"

namespace {

class CameraFollowNodeTest : public CameraTest {
protected:
	// A controller whose wanted place has settled at (0, 0, 4): the first
	// frame pushes the initial place out to the minimum distance.
	IRef<CameraFollowNode> make_settled_controller() {
		IRef<CameraFollowNode> controller = memnew(CameraFollowNode);
		root->add_child(controller);
		// Calling process directly needs no game mode and lets each test pick its own time step.
		controller->process(0.5f);
		return controller;
	}
	// Reads the eye from the camera's matrix, as the wanted place stays behind a wall when the eye
	// does not.
	static Vector3 eye_of(const IRef<CameraFollowNode> &p_controller) {
		return p_controller->get_camera()->get_global_matrix().get_translation();
	}
};

TEST_F(CameraFollowNodeTest, TheFollowerIsAChildNamedFollowerAndTheNodeRunsInGameFrames) {
	IRef<CameraFollowNode> controller = memnew(CameraFollowNode);
	root->add_child(controller);
	EXPECT_EQ(str(controller->get_type()), "CameraFollowNode");
	EXPECT_EQ(controller->get_process_flags(), 9);
	ASSERT_EQ(controller->get_child_count(), 1);
	EXPECT_EQ(controller->get_child_by_index(0).ptr(), controller->get_camera().ptr());
	EXPECT_EQ(controller->get_camera()->get_parent().ptr(), controller.ptr());
	EXPECT_EQ(str(controller->get_camera()->get_name()), "follower");
	EXPECT_EQ(controller->get_camera()->get_matrix_mode(), int(Node::MATRIX_MODE_LOCAL));
	// The node's work is done in game frames, so the mode has to be set before the loop steps.
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->iteration(0.1f);
	expect_vector(controller->get_camera_position(), Vector3(0, 0, 4));
	expect_vector(eye_of(controller), Vector3(0, 0, 4));
	expect_no_reports();
}

TEST_F(CameraFollowNodeTest, TheHeightDecaysAndTheHorizontalDistanceStaysInTheBand) {
	IRef<CameraFollowNode> controller = make_settled_controller();
	controller->set_global_matrix(translation(0, -3, 0)); // the camera is now 3 above
	// Half a second halves the height: 3 above the node becomes 1.5, and -3 + 1.5 is the expected
	// -1.5.
	controller->process(0.5f);
	expect_vector(controller->get_camera_position(), Vector3(0, -1.5f, 4));

	struct Case {
		const char *what;
		float node_z, distance;
	} cases[] = {
		{ "moving away trails at the maximum", -20, 7 },
		{ "moving close keeps the minimum", 2, 4 },
		{ "inside the band stays", -1.5f, 5.5f },
	};
	// The camera starts at z = 4 in each case. A node at -20 leaves it 24 away, cut to 7; one at 2
	// leaves it 2 away, pushed out to 4; one at -1.5 leaves it 5.5 away, which is within 4 to 7
	// and is kept.
	for (const Case &c : cases) {
		IRef<CameraFollowNode> follower = make_settled_controller();
		follower->set_global_matrix(translation(0, 0, c.node_z));
		follower->process(0.1f);
		EXPECT_NEAR(follower->get_camera_position().z - c.node_z, c.distance, 1e-4) << c.what;
		EXPECT_NEAR(eye_of(follower).z - c.node_z, c.distance, 1e-4) << c.what;
	}
	expect_no_reports();
}

TEST_F(CameraFollowNodeTest, RotateTurnsTheWantedPlaceAboutTheNodesVertical) {
	IRef<CameraFollowNode> controller = make_settled_controller();
	controller->set_global_matrix(translation(1, -2, 0));
	controller->process(0); // the place is now (0, 0, 4), 2 above and 4.12 out
	Vector3 before = controller->get_camera_position();
	// Half a turn about the vertical through x = 1, z = 0 mirrors both horizontal parts: (0, 0, 4)
	// goes to (2, 0, -4), and the height stays.
	controller->rotate(3.14159265f);
	expect_vector(controller->get_camera_position(), Vector3(2 - before.x, before.y, -before.z));
	expect_no_reports();
}

TEST_F(CameraFollowNodeTest, AWallPutsTheEyeOnTheHitAndKeepsTheWantedPlace) {
	IRef<CameraFollowNode> controller = make_settled_controller();
	add_wall_at_z(2);
	controller->process(0.1f);
	// The wall's centre is at 2 and its near face at 1.5, where the segment from the node to the
	// wanted place first meets it.
	expect_vector(eye_of(controller), Vector3(0, 0, 1.5f));
	expect_vector(controller->get_camera_position(), Vector3(0, 0, 4));
	expect_no_reports();
}

TEST_F(CameraFollowNodeTest, ALookAtWithoutABasisKeepsThePreviousMatrix) {
	IRef<CameraFollowNode> controller = make_settled_controller();
	Matrix4 before = controller->get_camera()->get_global_matrix();
	controller->set_lookat_adjust(Vector3(0, 0, 4)); // the eye on the target
	// Eye and target are both (0, 0, 4), so there is no direction to look in. A step of 0 keeps
	// the height and distance from changing as well.
	controller->process(0);
	EXPECT_TRUE(controller->get_camera()->get_global_matrix() == before);

	// A place straight above the node: no horizontal part, looking along up.
	IRef<CameraFollowNode> above = memnew(CameraFollowNode);
	root->add_child(above);
	above->set_global_matrix(translation(0, -2, 0.01f));
	above->process(0.5f);
	expect_vector(above->get_camera_position(), Vector3(0, -1, 0.01f));
	Matrix4 view = above->get_camera()->get_global_matrix();
	EXPECT_TRUE(is_finite(view));
	EXPECT_TRUE(view == translation(0, -2, 0.01f)); // where the node put it: never set
	expect_no_reports();
}

} // namespace
