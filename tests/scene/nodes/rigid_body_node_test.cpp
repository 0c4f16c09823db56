/*
 * Runs RigidBodyNode in a physics world and checks the one-way link between node and body. Setting
 * a volume makes the body where the node stands; after that, the post phase of a frame copies the
 * body's place to the node, and moving the node does not move the body. The loop's process flags
 * decide which phases run, so tests set them before running frames. Other tests cover a
 * CollisionNode as a moving floor and the matrix events that body nodes send.
 */
#include "scene/nodes/body_node_test_support.h"
#include "scene/nodes/physics_body_node.h"
#include "scene/nodes/rigid_body_node.h"

#include <functional>

namespace {

class RigidBodyNodeTest : public BodyNodeTest {
protected:
	// The matrix must be set before the volume: the body takes its starting place from the node
	// when set_volume makes it, and later moves of the node do not reach it.
	IRef<RigidBodyNode> make_ball(float p_y) {
		IRef<RigidBodyNode> ball = memnew(RigidBodyNode);
		ball->set_name("ball");
		root->add_child(ball);
		ball->set_global_matrix(translation(0, p_y, 0));
		ball->set_volume(sphere(0.5f));
		return ball;
	}
	static float height_of(const IRef<Node> &p_node) { return p_node->get_global_matrix().get_translation().y; }
};

TEST_F(RigidBodyNodeTest, ABallDropsOntoTheFloorOnlyInUnpausedGameFrames) {
	struct Case {
		int loop_flags;
		float height;
	} cases[] = {
		{ Node::MODE_FLAG_GAME, 0.5f }, // rests on the floor
		{ Node::MODE_FLAG_GAME | Node::MODE_FLAG_PAUSE, 5.0f }, // no physics phase
		{ Node::MODE_FLAG_PAUSE, 5.0f },
	};
	for (const Case &c : cases) {
		IRef<RigidBodyNode> ball = make_ball(5);
		loop->set_process_flags(c.loop_flags);
		// Enough frames for the ball to fall from 5 and come to rest at 0.5; in the other two
		// cases it must still hang at 5.
		run_frames(120);
		EXPECT_NEAR(height_of(ball), c.height, 0.01) << "loop flags " << c.loop_flags;
		// Taken out so that the next case's ball does not land on this one.
		root->remove_child(ball);
	}
	expect_no_reports();
}

TEST_F(RigidBodyNodeTest, TheNodeFollowsTheBodyNotTheOtherWayRound) {
	IRef<RigidBodyNode> ball = make_ball(5);
	EXPECT_EQ(ball->get_process_flags(), 33);
	EXPECT_EQ(ball->get_matrix_mode(), int(Node::MATRIX_MODE_GLOBAL));
	EXPECT_EQ(ball->get_rigid_body()->get_transform().get_translation().y, 5.0f); // made where the node is
	// Node and body now disagree, 9 against 5, which lets the checks below tell which one wins.
	ball->set_global_matrix(translation(3, 9, 0));
	EXPECT_EQ(ball->get_rigid_body()->get_transform().get_translation().y, 5.0f);

	loop->set_process_flags(Node::MODE_FLAG_PAUSE); // not a mode of the node: no post phase
	run_frames(1);
	EXPECT_EQ(height_of(ball), 9.0f);
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	loop->iteration(0); // no physics step, but the post phase
	// The post phase overwrote the node's (3, 9, 0) with the body's transform. No time passed, so
	// the ball has not fallen and the height is exactly 5.
	EXPECT_TRUE(ball->get_global_matrix() == ball->get_rigid_body()->get_transform());
	EXPECT_EQ(height_of(ball), 5.0f);
	expect_no_reports();
}

TEST_F(RigidBodyNodeTest, EachVolumeReplacesTheBodyWithTheNodesSettings) {
	IRef<RigidBodyNode> ball = memnew(RigidBodyNode);
	EXPECT_FALSE(ball->get_rigid_body());
	// No body exists yet, so the node has to remember these settings and hand them to the body
	// that set_volume makes.
	ball->set_friction(0.3f);
	ball->set_bounce(0.2f);
	ball->set_mass(4);
	ball->set_volume(sphere(1)); // outside the tree: in the world at once
	RigidBody *first = ball->get_rigid_body();
	ASSERT_TRUE(first);
	EXPECT_EQ(first->get_physics(), physics());
	EXPECT_EQ(first->get_friction(), 0.3f);
	EXPECT_EQ(first->get_bounce(), 0.2f);
	EXPECT_EQ(first->get_mass(), 4.0f);
	// Counted with the first body in the world. The next volume must swap it for a new one,
	// leaving the count the same; first is not to be used after that.
	int bodies = physics()->get_body_list_count();

	IRef<Volume> larger = sphere(2);
	ball->set("volume", IObjRef(larger));
	EXPECT_EQ(ball->get_rigid_body()->get_volume().ptr(), larger.ptr());
	EXPECT_EQ(physics()->get_body_list_count(), bodies);
	EXPECT_EQ(ball->get_rigid_body()->get_mass(), 4.0f);
	// With a body present, a new mass reaches it at once, without another set_volume.
	ball->set_mass(2);
	EXPECT_EQ(ball->get_rigid_body()->get_mass(), 2.0f);
	ball->set_volume(IRef<Volume>()); // keeps the body
	EXPECT_TRUE(ball->get_rigid_body());

	root->add_child(ball);
	// Leaving the tree takes the body out of the world, although it was in the world before the
	// node ever entered the tree. The node keeps the body itself, so get_rigid_body() can still be
	// followed.
	root->remove_child(ball);
	EXPECT_FALSE(ball->get_rigid_body()->get_physics());
	EXPECT_EQ(physics()->get_body_list_count(), bodies - 1);
	expect_no_reports();
}

TEST_F(RigidBodyNodeTest, ItListsTheVolumeAndAShowCollisionMethodThatDoesNothing) {
	IRef<RigidBodyNode> ball = make_ball(1);
	EXPECT_EQ(str(ball->get_type()), "RigidBodyNode");
	List<IAPI::PropertyInfo> properties;
	ball->get_property_list(&properties);
	ASSERT_TRUE(properties.back());
	// The node's own property comes last in the list, so back() finds it; the method list below is
	// read the same way.
	EXPECT_EQ(str(properties.back()->get().path), "volume");
	EXPECT_EQ(properties.back()->get().type, int(Variant::IOBJ));
	EXPECT_EQ(str(ball->get_property_hint("volume").hint), "Volume");
	EXPECT_EQ(ball->get("volume").get_IOBJ().ptr(), ball->get_volume().ptr());
	List<IAPI::MethodInfo> methods;
	ball->get_method_list(&methods);
	ASSERT_TRUE(methods.back());
	EXPECT_EQ(str(methods.back()->get().name), "show_collision");
	Matrix4 before = ball->get_global_matrix();
	ball->call("show_collision", List<Variant>());
	EXPECT_TRUE(ball->get_global_matrix() == before);
	expect_no_reports();
}

// The platform moves 1.2 along x in both cases. Carried by it, the crate must pass 0.5; under a
// teleporting platform it must stay within 0.1 of where it stood.
TEST_F(RigidBodyNodeTest, AMovingFloorCarriesABoxUnlessItTeleports) {
	struct Case {
		bool teleports;
		float min_x, max_x;
	} cases[] = {
		{ false, 0.5f, 2.0f },
		{ true, -0.1f, 0.1f },
	};
	for (const Case &c : cases) {
		IRef<CollisionNode> platform = memnew(CollisionNode);
		platform->set_volume(box(2));
		platform->set_global_matrix(translation(0, 10, 0));
		root->add_child(platform);
		IRef<RigidBodyNode> crate = memnew(RigidBodyNode);
		crate->set_global_matrix(translation(0, 12.6f, 0));
		crate->set_volume(box(0.5f));
		root->add_child(crate);
		loop->set_process_flags(Node::MODE_FLAG_GAME);
		run_frames(60); // settles on the platform
		// Set after the crate has settled but before the first move, so that every move is made
		// under the case's setting.
		platform->set("teleports", Variant(c.teleports));
		for (int i = 1; i <= 60; i++) {
			// Small steps of 0.02 with one frame after each, up to 0.02 * 60 = 1.2, let the
			// physics see a steady motion and not a single jump.
			platform->set_global_matrix(translation(0.02f * i, 10, 0));
			run_frames(1);
		}
		float x = crate->get_global_matrix().get_translation().x;
		EXPECT_GT(x, c.min_x) << "teleports " << c.teleports;
		EXPECT_LT(x, c.max_x) << "teleports " << c.teleports;
		// Both go, so the next case starts without a second platform or crate in the same place.
		root->remove_child(crate);
		root->remove_child(platform);
	}
	expect_no_reports();
}

// A body's node hears its own matrix events for nothing; its other
// listeners and its children still follow every move, whichever kind of
// body node it is and whoever else listens.
TEST_F(RigidBodyNodeTest, BodyNodesTellOtherListenersAndTheirChildrenOfEachMove) {
	// Counts matrix events alone: the comparison adds 1 for EVENT_MATRIX_CHANGED and 0 for other
	// events.
	struct Listener : public SignalTarget {
		int moves = 0;
		void on_event(Node::EventType p_event) { moves += p_event == Node::EVENT_MATRIX_CHANGED; }
	};
	// Each kind is a function, not a node, because the loops below need a fresh falling body for
	// each of the 2 * 2 * 2 = 8 combinations.
	const struct Case {
		const char *name;
		std::function<IRef<Node>()> make;
	} kinds[] = {
		{ "RigidBodyNode", [this]() { return IRef<Node>(make_ball(5)); } },
		{ "PhysicsBodyNode", [this]() {
			 IRef<PhysicsBodyNode> node = memnew(PhysicsBodyNode);
			 node->set_global_matrix(translation(0, 5, 0));
			 root->add_child(node);
			 node->create_rigid_body(sphere(0.5f), 1);
			 return IRef<Node>(node);
		 } },
	};
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	for (const Case &kind : kinds)
		for (bool listened : { false, true })
			for (bool parent : { false, true }) {
				// The node is placed before the listener connects, so the moves made while setting
				// it up are not counted.
				IRef<Node> ball = kind.make();
				Listener listener;
				if (listened) {
					Method1<Node::EventType> m;
					m.set(&listener, &Listener::on_event);
					ball->event_signal.connect(m);
				}
				IRef<Node> child = memnew(Node);
				if (parent) {
					ball->add_child(child);
					// The offset lies along x alone, so the child's height must equal the ball's
					// as it falls.
					child->set_local_matrix(translation(1, 0, 0));
					child->get_global_matrix(); // cached before the moves
				}
				run_frames(30);
				float height = height_of(ball);
				EXPECT_LT(height, 4.0f) << kind.name; // fell
				// One event for each of the 30 frames: fewer would mean a move went unannounced,
				// more that one move was told twice.
				EXPECT_EQ(listener.moves, listened ? 30 : 0) << kind.name << " listened " << listened << " parent " << parent;
				if (parent) {
					// A child that was not told of the moves would still answer with its cached
					// height of 5.
					EXPECT_EQ(height_of(child), height) << kind.name << " listened " << listened;
				}
				root->remove_child(ball);
			}
	expect_no_reports();
}

} // namespace
