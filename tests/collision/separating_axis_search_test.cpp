#include "collision/physics_test_fixture.h"

#include "collision/convex_polygon_volume.h"
#include "collision/separating_axis_search.h"
#include "collision/sphere_volume.h"

#include <cstring>
#include <random>
#include <vector>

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

Uint32 bits_of(float p_value) {
	Uint32 bits;
	memcpy(&bits, &p_value, sizeof(bits));
	return bits;
}

// Random unit axes, then the coordinate axes with zeros of either sign:
// products of zeros that tie at an end of a range, as a negated face
// normal gives them.
std::vector<Vector3> test_axes(std::mt19937 &r_random) {
	std::uniform_real_distribution<float> unit(-1, 1);
	std::vector<Vector3> axes;
	for (int i = 0; i < 50; i++)
		axes.push_back(Vector3(unit(r_random), unit(r_random), unit(r_random)).get_normalized());
	for (int along = 0; along < 3; along++)
		for (int signs = 0; signs < 8; signs++) {
			float c[3];
			for (int k = 0; k < 3; k++)
				c[k] = (k == along ? 1.0f : 0.0f) * (signs & (1 << k) ? -1 : 1);
			axes.push_back(Vector3(c[0], c[1], c[2]));
		}
	return axes;
}

// Only the vertices matter to a projection: faces and edges stay zeroed.
ConvexPolygonVolume *with_vertices(const std::vector<Vector3> &p_vertices) {
	DVector<int> corner_counts;
	for (int i = 0; i < 3; i++)
		corner_counts.push_back(3);
	ConvexPolygonVolume *volume = memnew(ConvexPolygonVolume(3, corner_counts, 3, int(p_vertices.size())));
	for (size_t i = 0; i < p_vertices.size(); i++)
		volume->set_vertex(int(i), p_vertices[i]);
	return volume;
}

// Along (-1, -0, -0), vertex 1 gives +0 and vertex 2 gives -0, the rest
// p_others_x negated: the range ends at both zeros, vertex 1's first.
ConvexPolygonVolume *with_tied_zeros(float p_others_x) {
	std::vector<Vector3> vertices = { Vector3(p_others_x, 1, 1), Vector3(0, -1, 1), Vector3(0, 1, 1) };
	for (int i = 3; i < 8; i++)
		vertices.push_back(Vector3(p_others_x, i & 1 ? 1 : -1, i & 2 ? 1 : -1));
	return with_vertices(vertices);
}

ConvexPolygonVolume *with_nan_vertex(int p_which) {
	ConvexPolygonVolume *box = memnew(ConvexPolygonVolume(Vector3(1, 1, 1)));
	box->set_vertex(p_which, Vector3(NAN, 0, 0));
	return box;
}

// A search places a plain polygon's vertices once and projects them on
// every axis; the ranges must equal the volume's own to the bit (zeros of
// either sign and NaNs included), whatever the vertex count, and every
// other volume is left to project itself. Faces through the origin give
// products of zeros that tie at an end of a range; a NaN at vertex 0
// makes the range's ends NaN, one at a later vertex is passed over.
TEST_F(PlacedVerticesTest, ProjectEveryAxisAsTheVolumeItself) {
	typedef SeparatingAxisSearch::PlacedVertices Placed;
	ConvexPolygonVolume box(Vector3(0.5f, 1, 2));
	ConvexPolygonVolume cube(Vector3(0.5f, 0.5f, 0.5f));
	ConvexPolygonVolume flat(Vector3(1, 0, 1)); // 4 corners, all at local x = 0
	ConvexPolygonVolume triangular(3, 1, 1); // 6 vertices: a group half filled
	ConvexPolygonVolume sixteen_sided(16, 1, 1); // 32 vertices: as many as are placed
	ConvexPolygonVolume prism(24, 1, 1); // 48 vertices: more than are placed
	IRef<ConvexPolygonVolume> zeros_at_min = with_tied_zeros(-1), zeros_at_max = with_tied_zeros(1);
	IRef<ConvexPolygonVolume> nan_first = with_nan_vertex(0), nan_early = with_nan_vertex(2), nan_late = with_nan_vertex(5);
	WidenedProjection widened(Vector3(1, 1, 1));
	SphereVolume ball(0.7f);
	const struct {
		const Volume *volume;
		bool turned; // at random, else moved by `moved` alone
		Vector3 moved;
		int placed_count;
	} cases[] = {
		{ &box, true, Vector3(), 8 },
		{ &cube, false, Vector3(0.5f, 0, 0), 8 },
		{ &cube, false, Vector3(-0.5f, 0, 0), 8 },
		{ &cube, false, Vector3(0, 0.5f, 0), 8 },
		{ &cube, false, Vector3(0, -0.5f, 0), 8 },
		{ &cube, false, Vector3(0, 0, 0.5f), 8 },
		{ &cube, false, Vector3(0, 0, -0.5f), 8 },
		{ zeros_at_min.ptr(), false, Vector3(), 8 },
		{ zeros_at_max.ptr(), false, Vector3(), 8 },
		{ &flat, false, Vector3(), 4 },
		{ &flat, true, Vector3(), 4 },
		{ &triangular, true, Vector3(), 6 },
		{ &sixteen_sided, true, Vector3(), 32 },
		{ &sixteen_sided, false, Vector3(0, 1, 0), 32 },
		{ nan_first.ptr(), true, Vector3(), 8 },
		{ nan_early.ptr(), false, Vector3(), 8 },
		{ nan_early.ptr(), true, Vector3(), 8 },
		{ nan_late.ptr(), false, Vector3(), 8 },
		{ &prism, true, Vector3(), Placed::NOT_PLACEABLE },
		{ &widened, true, Vector3(), Placed::NOT_PLACEABLE },
		{ &ball, true, Vector3(), Placed::NOT_PLACEABLE },
	};
	std::mt19937 random(11);
	std::uniform_real_distribution<float> unit(-1, 1);
	for (const auto &c : cases) {
		Matrix4 at = translated(c.moved.x, c.moved.y, c.moved.z);
		if (c.turned) {
			at.load_rotate(Vector3(unit(random), unit(random), 1).get_normalized(), unit(random) * 3);
			at.set_translation(Vector3(unit(random), unit(random), unit(random)) * 10);
		}
		Placed placed;
		std::vector<Vector3> axes = test_axes(random);
		for (size_t i = 0; i < axes.size(); i++) {
			float min = 0, max = 0, own_min = 0, own_max = 0;
			placed.project(*c.volume, at, axes[i], min, max);
			c.volume->project_range(axes[i], at, own_min, own_max);
			ASSERT_EQ(bits_of(min), bits_of(own_min)) << "case " << (&c - cases) << ", axis " << i;
			ASSERT_EQ(bits_of(max), bits_of(own_max)) << "case " << (&c - cases) << ", axis " << i;
		}
		EXPECT_EQ(placed.count, c.placed_count) << "case " << (&c - cases);
	}
}

} // namespace
