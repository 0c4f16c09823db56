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
		if (placed.count == Placed::NOT_PLACEABLE)
			continue;
		for (size_t i = 0; i < axes.size(); i += 4) {
			Vector3 four[4];
			for (int k = 0; k < 4; k++)
				four[k] = axes[(i + k) % axes.size()];
			float mins[4], maxs[4];
			placed.project_four(four, mins, maxs);
			for (int k = 0; k < 4; k++) {
				float own_min = 0, own_max = 0;
				c.volume->project_range(four[k], at, own_min, own_max);
				ASSERT_EQ(bits_of(mins[k]), bits_of(own_min)) << "case " << (&c - cases) << ", four from axis " << i << ", lane " << k;
				ASSERT_EQ(bits_of(maxs[k]), bits_of(own_max)) << "case " << (&c - cases) << ", four from axis " << i << ", lane " << k;
			}
		}
	}
}

// Queued axes, tested four at a time, must answer as test() on each in
// turn: whether some axis separates, and the kept depth and normal, over
// random poses and axis runs of every length around a group of four, with
// placed polygons, a polygon too big to place and a volume that is not a
// polygon.
TEST_F(PlacedVerticesTest, QueuedAxesAnswerAsEachTestedInTurn) {
	ConvexPolygonVolume cube(Vector3(0.5f, 0.5f, 0.5f)), prism(24, 0.6f, 0.5f), empty;
	SphereVolume ball(0.6f);
	const struct {
		const Volume *first, *second;
	} pairs[] = {
		{ &cube, &cube },
		{ &cube, &prism },
		{ &ball, &cube },
		{ &cube, &empty },
	};
	std::mt19937 random(17);
	std::uniform_real_distribution<float> unit(-1, 1);
	int separated = 0, overlapping = 0;
	for (const auto &pair : pairs)
		for (int round = 0; round < 60; round++) {
			Matrix4 at_first, at_second;
			at_second.load_rotate(Vector3(unit(random), unit(random), 1).get_normalized(), unit(random) * 3);
			at_second.set_translation(Vector3(unit(random), unit(random), unit(random)) * 2);
			std::vector<Vector3> axes = test_axes(random);
			axes.resize(1 + round % 11);
			SeparatingAxisSearch each(*pair.first, at_first, *pair.second, at_second);
			SeparatingAxisSearch queued(*pair.first, at_first, *pair.second, at_second);
			bool each_overlaps = true, queue_overlaps = true;
			for (size_t i = 0; i < axes.size() && each_overlaps; i++)
				each_overlaps = each.test(axes[i]);
			for (size_t i = 0; i < axes.size() && queue_overlaps; i++)
				queue_overlaps = queued.add_axis(axes[i]);
			queue_overlaps = queue_overlaps && queued.test_queued();
			const char *which = pair.first == &ball ? "ball" : pair.second == &prism ? "prism" : pair.second == &empty ? "empty" : "cube";
			ASSERT_EQ(queue_overlaps, each_overlaps) << which << ", round " << round;
			ASSERT_EQ(bits_of(queued.best_depth), bits_of(each.best_depth)) << which << ", round " << round;
			ASSERT_TRUE(queued.best_normal == each.best_normal) << which << ", round " << round;
			(each_overlaps ? overlapping : separated)++;
		}
	EXPECT_GT(separated, 20); // both answers come up often
	EXPECT_GT(overlapping, 20);
}

} // namespace
