#include "collision/separating_axis_search.h"

#include "collision/contact_solver.h"
#include "collision/volume_separator.h"

bool SeparatingAxisSearch::test(const Vector3 &p_axis) {
	float min_first = 0, max_first = 0, min_second = 0, max_second = 0; // an empty volume projects nothing
	first.project_range(p_axis, first_transform, min_first, max_first);
	second.project_range(p_axis, second_transform, min_second, max_second);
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
