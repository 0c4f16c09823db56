/*
 * Builds a view volume's planes from a projection matrix and tests shapes against them, one plane
 * at a time.
 */
#include "types/math/convex_group.h"

void ConvexGroup::create_from_projection(const Matrix4 &p_matrix) {
	const real_t *m = p_matrix.m;
	// Row i of the matrix as (a, b, c, e); plane k is row 3 + sign·row axis.
	static const int axes[6] = { 2, 2, 0, 1, 0, 1 };
	static const real_t signs[6] = { 1, -1, 1, -1, -1, 1 };
	clear();
	resize(6);
	for (int k = 0; k < 6; k++) {
		int r = axes[k];
		real_t s = signs[k];
		// A visible point has w + s·axis >= 0; negating the coefficients turns the normal
		// outwards.
		Plane plane(-(m[3] + s * m[r]), -(m[7] + s * m[4 + r]), -(m[11] + s * m[8 + r]), m[15] + s * m[12 + r]);
		plane.normalize();
		set(k, plane);
	}
}

bool ConvexGroup::intersects_with_aabb(const Rect3 &p_aabb) const {
	int count = size();
	for (int i = 0; i < count; i++) {
		if (p_aabb.is_over_plane(get(i)))
			return false;
	}
	// No single plane excludes the box, which near a corner of the volume can still lie outside.
	return true;
}

bool ConvexGroup::intersects(const Vector3 *p_points, int p_count) const {
	int count = size();
	for (int i = 0; i < count; i++) {
		Plane plane = get(i);
		bool all_over = true;
		for (int j = 0; j < p_count && all_over; j++)
			all_over = plane.is_point_over(p_points[j]);
		if (all_over)
			return false;
	}
	return true;
}
