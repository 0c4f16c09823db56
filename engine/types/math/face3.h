#ifndef FACE3_H
#define FACE3_H

#include "types/math/matrix4.h"
#include "types/math/rect3.h"

// Triangle of three vertices; its plane is Plane(v0, v1, v2, direction).
struct Face3 {
	enum Side {
		SIDE_OVER,
		SIDE_UNDER,
		SIDE_SPANNING,
		SIDE_COPLANAR
	};

	Vector3 vertex[3];

	Face3() {}
	Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) {
		vertex[0] = p_v1;
		vertex[1] = p_v2;
		vertex[2] = p_v3;
	}

	Plane get_plane(ClockDirection p_dir = CLOCKWISE) const { return Plane(vertex[0], vertex[1], vertex[2], p_dir); }
	Vector3 get_median_point() const { return (vertex[0] + vertex[1] + vertex[2]) / 3; }
	Rect3 get_aabb() const;
	// Measures the sine of the corner angle at vertex 0, not the area.
	bool has_area(double p_epsilon = CMP_EPSILON) const;
	ClockDirection get_clock_dir() const;

	// Classifies p_face's vertices against this face's plane; vertices
	// within the epsilon count for neither side.
	Side get_side_of(const Face3 &p_face, double p_epsilon = CMP_EPSILON, ClockDirection p_dir = CLOCKWISE) const;
	// Writes up to three faces to r_res and their sides (true for over) to
	// r_is_point_over, over faces first; returns how many were written.
	int split_by_plane(const Plane &p_plane, Face3 *r_res, bool *r_is_point_over, double _epsilon = CMP_EPSILON) const;

	// Both windings hit. The hit point is written when r_result is given.
	bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *r_result = 0) const;
	bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_result = 0) const;
	// Separating-axis test.
	bool intersects_aabb(const Rect3 &p_aabb) const;

	void project_range(const Vector3 &p_axis, const Matrix4 &p_transform, real_t &r_min, real_t &r_max) const;
	// The vertices furthest along p_normal (given in world space) after
	// p_transform: the whole face, one edge or one vertex, at most p_max.
	void get_support(const Vector3 &p_normal, const Matrix4 &p_transform, Vector3 *r_vertices, int *r_count, int p_max) const;
};

#endif
