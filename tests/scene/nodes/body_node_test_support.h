/*
 * Sets up a physics world for tests of bodies. SetUp hands the loop a scene with a floor in it,
 * and a test then adds its own nodes under root and lets run_frames step the loop. TearDown drops
 * the floor and takes the tree from the loop before the base class ends its part.
 */
#ifndef BODY_NODE_TEST_SUPPORT_H
#define BODY_NODE_TEST_SUPPORT_H

#include "collision/convex_polygon_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "physics/physics.h"
#include "scene/nodes/collision_node.h"
#include "scene/scene_test_support.h"

// A scene test whose tree holds a floor: a CollisionNode with the plane
// y = 0 (or a wide flat box whose top is y = 0).
class BodyNodeTest : public SceneTest {
protected:
	IRef<SceneNode> root;
	IRef<CollisionNode> floor;

	void SetUp() override {
		SceneTest::SetUp();
		root = make_scene("root");
		loop->set_scene_tree(root);
		floor = memnew(CollisionNode);
		floor->set_name("floor");
		floor->set_volume(IRef<Volume>(memnew(PlaneVolume(Plane(Vector3(0, 1, 0), 0)))));
		root->add_child(floor);
	}
	void TearDown() override {
		floor = IRef<CollisionNode>();
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		SceneTest::TearDown();
	}

	Physics *physics() const { return loop->get_physics(); }
	// Steps the loop evenly; 60 frames at the default step pass one second.
	void run_frames(int p_count, float p_step = 1.0f / 60) {
		for (int i = 0; i < p_count; i++)
			loop->iteration(p_step);
	}
	static IRef<Volume> sphere(float p_radius) { return IRef<Volume>(memnew(SphereVolume(p_radius))); }
	// p_half is half an edge, so box(0.5) is one unit wide.
	static IRef<Volume> box(float p_half) { return IRef<Volume>(memnew(ConvexPolygonVolume(Vector3(p_half, p_half, p_half)))); }
	static Matrix4 translation(float p_x, float p_y, float p_z) {
		Matrix4 m;
		return m.load_translate(p_x, p_y, p_z);
	}
};

#endif
