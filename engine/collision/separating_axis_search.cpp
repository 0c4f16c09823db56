#include "collision/separating_axis_search.h"

#include "collision/contact_solver.h"
#include "collision/convex_polygon_volume.h"
#include "collision/volume_separator.h"

#include <typeinfo>

void SeparatingAxisSearch::PlacedVertices::place(const Volume &p_volume, const Matrix4 &p_transform) {
	count = NOT_PLACEABLE;
	// Exactly the engine's class: a subclass may project otherwise.
	if (typeid(p_volume) != typeid(ConvexPolygonVolume))
		return;
	const ConvexPolygonVolume &convex = static_cast<const ConvexPolygonVolume &>(p_volume);
	if (convex.get_vertex_count() > MAX_PLACED)
		return;
	for (int i = 0; i < convex.get_vertex_count(); i++) {
		Vector3 v = convex.get_vertex(i);
		points[i] = p_transform.transform(v);
	}
	count = convex.get_vertex_count();
}

// The same products and comparisons, in the same vertex order, as the
// polygon's own projection.
void SeparatingAxisSearch::PlacedVertices::project(const Volume &p_volume, const Matrix4 &p_transform, const Vector3 &p_axis, float &r_min, float &r_max) {
	if (count == UNPLACED)
		place(p_volume, p_transform);
	if (count == NOT_PLACEABLE) {
		p_volume.project_range(p_axis, p_transform, r_min, r_max);
		return;
	}
	for (int i = 0; i < count; i++) {
		float d = p_axis.dot(points[i]);
		if (i == 0 || d < r_min)
			r_min = d;
		if (i == 0 || d > r_max)
			r_max = d;
	}
}

bool SeparatingAxisSearch::test(const Vector3 &p_axis) {
	float min_first = 0, max_first = 0, min_second = 0, max_second = 0; // an empty volume projects nothing
	first_vertices.project(first, first_transform, p_axis, min_first, max_first);
	second_vertices.project(second, second_transform, p_axis, min_second, max_second);
	return test_separation_axis(p_axis, min_first, max_first, min_second, max_second, best_depth, best_normal);
}

bool SeparatingAxisSearch::test_derived(Vector3 p_axis, float p_min_squared) {
	if (p_axis.squared_length() < p_min_squared)
		return true;
	return test(p_axis.normalize());
}

double SeparatingAxisSearch::depth_or_seed() const {
	return best_depth == float(1e15) ? 1e15 : best_depth;
}

void SeparatingAxisSearch::solve(VolumeContactHandler *p_handler, bool p_second_is_A) const {
	Vector3 first_points[Volume::MAX_SUPPORTS] = {};
	Vector3 second_points[Volume::MAX_SUPPORTS] = {};
	int first_count = 0;
	int second_count = 0;
	first.get_support(-best_normal, first_transform, first_points, first_count, Volume::MAX_SUPPORTS);
	second.get_support(best_normal, second_transform, second_points, second_count, Volume::MAX_SUPPORTS);
	if (p_second_is_A)
		ContactSolver::solve(second_points, second_count, first_points, first_count, p_handler);
	else
		ContactSolver::solve(first_points, first_count, second_points, second_count, p_handler);
}
