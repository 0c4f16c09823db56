#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/separating_axis_search.h"
#include "collision/sphere_volume.h"

#include <random>

namespace {

// A polygon that projects itself its own way: a search must ask it.
class WidenedProjection : public ConvexPolygonVolume {
public:
	explicit WidenedProjection(const Vector3 &p_extents) :
			ConvexPolygonVolume(p_extents) {}
	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) const override {
		ConvexPolygonVolume::project_range(p_axis, p_transform, r_min, r_max);
		r_min -= 1;
		r_max += 1;
	}
};

class PlacedVerticesTest : public PhysicsTest {};

// A search places a plain polygon's vertices once and projects them on
// every axis; the ranges must equal the volume's own to the bit, and
// every other volume is left to project itself.
TEST_F(PlacedVerticesTest, ProjectEveryAxisAsTheVolumeItself) {
	typedef SeparatingAxisSearch::PlacedVertices Placed;
	ConvexPolygonVolume box(Vector3(0.5f, 1, 2));
	ConvexPolygonVolume prism(24, 1, 1); // 48 vertices: more than are placed
	WidenedProjection widened(Vector3(1, 1, 1));
	SphereVolume ball(0.7f);
	const struct {
		const Volume *volume;
		int placed_count;
	} cases[] = {
		{ &box, 8 },
		{ &prism, Placed::NOT_PLACEABLE },
		{ &widened, Placed::NOT_PLACEABLE },
		{ &ball, Placed::NOT_PLACEABLE },
	};
	std::mt19937 random(11);
	std::uniform_real_distribution<float> unit(-1, 1);
	for (const auto &c : cases) {
		Matrix4 at;
		at.load_rotate(Vector3(unit(random), unit(random), 1).get_normalized(), unit(random) * 3);
		at.set_translation(Vector3(unit(random), unit(random), unit(random)) * 10);
		Placed placed;
		for (int i = 0; i < 50; i++) {
			Vector3 axis = Vector3(unit(random), unit(random), unit(random)).get_normalized();
			float min = 0, max = 0, own_min = 0, own_max = 0;
			placed.project(*c.volume, at, axis, min, max);
			c.volume->project_range(axis, at, own_min, own_max);
			ASSERT_EQ(min, own_min) << "case " << (&c - cases) << ", axis " << i;
			ASSERT_EQ(max, own_max) << "case " << (&c - cases) << ", axis " << i;
		}
		EXPECT_EQ(placed.count, c.placed_count) << "case " << (&c - cases);
	}
}

} // namespace
