#include "engine_test.h"

#include "types/math/convex_group.h"

namespace {

class ConvexGroupTest : public EngineTest {};

TEST_F(ConvexGroupTest, EmptyGroupContainsEverything) {
	ConvexGroup group;
	EXPECT_TRUE(group.intersects_with_aabb(Rect3(Vector3(1e6, 0, 0), Vector3(1, 1, 1))));
	Vector3 p(5, 5, 5);
	EXPECT_TRUE(group.intersects(&p, 1));
	EXPECT_TRUE(group.intersects(&p, 0));
}

TEST_F(ConvexGroupTest, FrustumCullsBoxesAndPoints) {
	Matrix4 projection;
	projection.set_projection(90, 1, 1, 100);
	ConvexGroup frustum;
	frustum.create_from_projection(projection);
	ASSERT_EQ(frustum.size(), 6);
	frustum.create_from_projection(projection); // replaces, never appends
	ASSERT_EQ(frustum.size(), 6);

	const struct {
		Rect3 box;
		bool visible;
	} boxes[] = {
		{ Rect3(Vector3(-1, -1, -11), Vector3(2, 2, 2)), true }, // straight ahead
		{ Rect3(Vector3(-1, -1, 5), Vector3(2, 2, 2)), false }, // behind the camera
		{ Rect3(Vector3(-1, -1, -300), Vector3(2, 2, 2)), false }, // past the far plane
		{ Rect3(Vector3(50, -1, -11), Vector3(2, 2, 2)), false }, // off to the right
		{ Rect3(Vector3(-1, -1, -1.5), Vector3(2, 2, 2)), true }, // across the near plane
	};
	for (const auto &b : boxes)
		EXPECT_EQ(frustum.intersects_with_aabb(b.box), b.visible);

	Vector3 points[2] = { Vector3(0, 0, -10), Vector3(0, 0, 10) };
	EXPECT_TRUE(frustum.intersects(points, 2));
	EXPECT_FALSE(frustum.intersects(points + 1, 1));
	EXPECT_FALSE(frustum.intersects(points, 0)); // no point at all is over the first plane
	expect_no_reports();
}

} // namespace
