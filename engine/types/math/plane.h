#ifndef PLANE_H
#define PLANE_H

#include "types/math/vector3.h"

// Winding of three points as seen from the side the plane's normal faces.
enum ClockDirection {
	CLOCKWISE,
	COUNTERCLOCKWISE
};

// The points p with normal·p = d. A point is over the plane when
// normal·p > d (strictly), under otherwise. The normal is not kept unit
// length; operations that need one say so.
struct Plane {
	enum {
		INTERSECT_NONE,
		INTERSECT_COPLANAR,
		INTERSECT_POINT
	};

	Vector3 normal;
	real_t d;

	Plane() :
			d(0) {}
	Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) :
			normal(p_a, p_b, p_c), d(p_d) {}
	Plane(const Vector3 &p_normal, real_t p_d) :
			normal(p_normal), d(p_d) {}
	Plane(const Vector3 &p_point, const Vector3 &p_normal) :
			normal(p_normal), d(p_point.dot(p_normal)) {}
	// Through three points; COUNTERCLOCKWISE gives the opposite normal.
	Plane(const Vector3 &p_p1, const Vector3 &p_p2, const Vector3 &p_p3, ClockDirection p_dir = CLOCKWISE);

	const Vector3 &get_normal() const { return normal; }
	void set_normal(const Vector3 &p_normal) { normal = p_normal; }
	real_t get_length() const { return normal.length(); }
	// A zero normal makes all four values 0.
	void normalize();

	Plane operator-() const { return Plane(-normal, -d); }

	Vector3 get_any_point() const { return normal * d; }
	Vector3 get_any_perpendicular_normal() const;

	bool is_point_over(const Vector3 &p_point) const { return normal.dot(p_point) > d; }
	real_t distance_to_point(const Vector3 &p_point) const { return normal.dot(p_point) - d; }
	bool has_point(const Vector3 &p_point, real_t p_epsilon = CMP_EPSILON) const {
		return ::fabsf(normal.dot(p_point) - d) <= p_epsilon;
	}
	bool is_almost_like(const Plane &p_plane) const {
		return normal.dot(p_plane.normal) > 0.999 && ::fabsf(p_plane.d - d) < 0.0001;
	}

	// The intersection answers write *p_result only when they find a point.
	int get_intersection_with_segment(Vector3 p_from, Vector3 p_to, Vector3 *p_result, real_t p_epsilon = CMP_EPSILON) const;
	int get_intersection_with_ray(Vector3 p_from, Vector3 p_dir, Vector3 *p_result, real_t p_epsilon = CMP_EPSILON) const;
	// The line through p_from along p_dir: INTERSECT_COPLANAR (result p_from)
	// when it lies in the plane, INTERSECT_POINT with the crossing point, or
	// INTERSECT_NONE when it runs parallel outside the plane.
	int get_intersection_with_rect(Vector3 p_from, Vector3 p_dir, Vector3 *p_result, real_t p_epsilon = CMP_EPSILON) const;
	bool get_intersection_with_planes(const Plane &p_plane2, const Plane &p_plane3, Vector3 *p_result) const;

	// Clip the segment to the over (under) side by moving the end on the
	// other side to the crossing point.
	bool get_segment_over(Vector3 &p_from, Vector3 &p_to, real_t p_epsilon = CMP_EPSILON) const;
	bool get_segment_under(Vector3 &p_from, Vector3 &p_to, real_t p_epsilon = CMP_EPSILON) const;
};

#endif
