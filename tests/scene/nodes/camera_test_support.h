#ifndef CAMERA_TEST_SUPPORT_H
#define CAMERA_TEST_SUPPORT_H

#include "collision/convex_polygon_volume.h"
#include "physics/physics.h"
#include "physics/static_body.h"
#include "scene/scene_test_support.h"

#include <cmath>

// A scene test with walls: thin boxes across the Z axis (1 unit thick, 10
// wide and high), registered with the loop's world, so a segment along Z
// meets a wall's near face half a unit before its centre.
class CameraTest : public SceneTest {
	std::vector<StaticBody *> walls;

protected:
	IRef<SceneNode> root;

	void SetUp() override {
		SceneTest::SetUp();
		root = make_scene("root");
		loop->set_scene_tree(root);
	}
	void TearDown() override {
		clear_walls();
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		SceneTest::TearDown();
	}

	void add_wall_at_z(float p_z) {
		StaticBody *wall = memnew(StaticBody(IRef<Volume>(memnew(ConvexPolygonVolume(Vector3(5, 5, 0.5f))))));
		Matrix4 place;
		place.load_translate(0, 0, p_z);
		wall->teleport(place);
		loop->get_physics()->register_body(wall);
		walls.push_back(wall);
	}
	void clear_walls() {
		for (StaticBody *wall : walls)
			memdelete(wall); // leaves the world as it goes
		walls.clear();
	}
	static Matrix4 translation(float p_x, float p_y, float p_z) {
		Matrix4 m;
		return m.load_translate(p_x, p_y, p_z);
	}
	static bool is_finite(const Matrix4 &p_matrix) {
		for (float value : p_matrix.m)
			if (!std::isfinite(value))
				return false;
		return true;
	}
};

inline void expect_vector(const Vector3 &p_actual, const Vector3 &p_expected, float p_tolerance = 1e-4f) {
	EXPECT_NEAR(p_actual.x, p_expected.x, p_tolerance);
	EXPECT_NEAR(p_actual.y, p_expected.y, p_tolerance);
	EXPECT_NEAR(p_actual.z, p_expected.z, p_tolerance);
}

#endif
