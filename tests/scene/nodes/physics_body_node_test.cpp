/*
 * Drives PhysicsBodyNode through the making, replacing and losing of its body, and checks after
 * each step which physics world holds that body. The node hands out a bare pointer but stays the
 * owner, so the tests compare pointers with get_physics_body() and count the world's bodies to
 * show that a replaced one has left. A move of the body reaches the node only when the main loop
 * runs an iteration.
 */
#include "scene/nodes/body_node_test_support.h"
#include "scene/nodes/physics_body_node.h"
#include "types/script_lending.h"

#include <vector>

namespace {

class PhysicsBodyNodeTest : public BodyNodeTest {};

TEST_F(PhysicsBodyNodeTest, EachCreateReplacesTheBodyWhichStartsWhereTheNodeIs) {
	IRef<PhysicsBodyNode> node = memnew(PhysicsBodyNode);
	EXPECT_EQ(str(node->get_type()), "PhysicsBodyNode");
	EXPECT_EQ(node->get_process_flags(), 33);
	root->add_child(node);
	node->set_global_matrix(translation(2, 3, 4));
	// Taken before the first create, so bodies already in the world are part of the base: two
	// creates must then leave bodies + 1, not bodies + 2.
	int bodies = physics()->get_body_list_count();

	RigidBody *rigid = node->create_rigid_body(sphere(1), 2);
	ASSERT_TRUE(rigid);
	EXPECT_EQ(rigid->get_physics(), physics());
	EXPECT_EQ(rigid->get_mass(), 2.0f);
	EXPECT_TRUE(rigid->get_transform() == translation(2, 3, 4));
	// This create replaces the rigid body, so the rigid pointer must not be used from here on.
	CharacterBody *character = node->create_chacacter_body(sphere(1), 3);
	ASSERT_TRUE(character);
	EXPECT_EQ(node->get_physics_body(), character);
	EXPECT_EQ(character->get_physics(), physics());
	EXPECT_EQ(physics()->get_body_list_count(), bodies + 1);
	EXPECT_TRUE(character->get_transform().get_translation() == Vector3(2, 3, 4));

	// A script moving the body sees the node follow in the next post phase.
	character->set_transform(translation(7, 3, 4));
	loop->set_process_flags(Node::MODE_FLAG_GAME);
	// A step of zero time moves the body no further, so the node must land on exactly x = 7.
	loop->iteration(0);
	EXPECT_TRUE(node->get_global_matrix().get_translation() == Vector3(7, 3, 4));

	root->remove_child(node);
	// The node reference still keeps the character alive here; leaving the tree only takes it out
	// of the world.
	EXPECT_FALSE(character->get_physics());
	EXPECT_EQ(physics()->get_body_list_count(), bodies);
	expect_no_reports();
}

TEST_F(PhysicsBodyNodeTest, ANullVolumeMakesNoBodyAndKeepsTheCurrentOne) {
	IRef<PhysicsBodyNode> node = memnew(PhysicsBodyNode);
	EXPECT_FALSE(node->create_rigid_body(IRef<Volume>(), 1));
	expect_single_report("scene/nodes/physics_body_node.cpp", "Condition ' p_volume.is_null() ' failed. returned: nullptr");
	EXPECT_FALSE(node->get_physics_body());
	RigidBody *rigid = node->create_rigid_body(sphere(1), 1);
	// Now a body exists. The volume is checked before the current body is given up, so the old
	// pointer must survive the refusal.
	EXPECT_FALSE(node->create_chacacter_body(IRef<Volume>(), 1));
	expect_single_report("scene/nodes/physics_body_node.cpp", "Condition ' p_volume.is_null() ' failed. returned: nullptr");
	EXPECT_EQ(node->get_physics_body(), rigid);
}

TEST_F(PhysicsBodyNodeTest, WithoutASceneMainLoopBodiesJoinTheWorldOnTheNextSceneEntry) {
	loop->set_scene_tree(IRef<SceneNode>());
	memdelete(loop);
	loop = nullptr;
	IRef<PhysicsBodyNode> node = memnew(PhysicsBodyNode);
	RigidBody *rigid = node->create_rigid_body(sphere(1), 1);
	ASSERT_TRUE(rigid);
	EXPECT_FALSE(rigid->get_physics());

	loop = memnew(SceneMainLoop);
	IRef<SceneNode> scene = make_scene("scene");
	// The node joins a scene that no loop holds yet, so set_scene_tree below is what brings the
	// body into the world.
	scene->add_child(node);
	loop->set_scene_tree(scene);
	EXPECT_EQ(rigid->get_physics(), loop->get_physics());
	loop->set_scene_tree(IRef<SceneNode>());
	EXPECT_FALSE(rigid->get_physics());
	expect_no_reports();
}

// Scripts reach the body through the node, which alone frees it.
TEST_F(PhysicsBodyNodeTest, TheBodyIsLentToScriptsWhileTheNodeOwnsIt) {
	IRef<PhysicsBodyNode> node = memnew(PhysicsBodyNode);
	// Only the address is kept, as a key for the lookup: the next create frees this body, so it
	// must not be dereferenced.
	const void *rigid = script_lending_address(node->create_rigid_body(sphere(1), 1));
	EXPECT_TRUE(script_is_lent(rigid));
	const void *character = script_lending_address(node->create_chacacter_body(sphere(1), 1));
	EXPECT_TRUE(script_is_lent(character));
	if (character != rigid) { // the pool may hand the same place out again
		EXPECT_FALSE(script_is_lent(rigid));
	}
	node = IRef<PhysicsBodyNode>();
	EXPECT_FALSE(script_is_lent(character));
	expect_no_reports();
}

// A scene of many body nodes: every node's body is lent, however many.
TEST_F(PhysicsBodyNodeTest, TheBodiesOfManyNodesAreAllLent) {
	std::vector<IRef<PhysicsBodyNode>> nodes(200);
	for (IRef<PhysicsBodyNode> &node : nodes) {
		node = memnew(PhysicsBodyNode);
		node->create_rigid_body(sphere(1), 1);
	}
	// Checked in a second pass, with all 200 bodies alive, so a later body that pushed out an
	// earlier one's entry would show.
	for (IRef<PhysicsBodyNode> &node : nodes)
		EXPECT_TRUE(script_is_lent(script_lending_address(node->get_physics_body())));
	nodes.clear();
	expect_no_reports();
}

} // namespace
