/*
 * Builds planes and intersects them with segments, rays, lines and other planes. The three line
 * tests share one scheme: project the direction on the normal, treat a result within epsilon as
 * parallel, otherwise divide the start's offset from the plane by it. The two clipping methods run
 * the segment test and overwrite one endpoint with its point.
 */
#include "types/math/plane.h"

Plane::Plane(const Vector3 &p_p1, const Vector3 &p_p2, const Vector3 &p_p3, ClockDirection p_dir) {
	if (p_dir == CLOCKWISE)
		normal = (p_p1 - p_p3).cross(p_p1 - p_p2);
	else
		normal = (p_p1 - p_p2).cross(p_p1 - p_p3);
	normal.normalize();
	// Computed after normalizing, so that d matches the unit normal.
	d = p_p1.dot(normal);
}

void Plane::normalize() {
	real_t l = normal.length();
	if (l == 0) {
		normal.zero();
		d = 0;
		return;
	}
	// Dividing both by one length keeps the same points: normal (0, 0, 2) with d = 6 becomes (0,
	// 0, 1) with d = 3.
	normal /= l;
	d /= l;
}

Vector3 Plane::get_any_perpendicular_normal() const {
	static const Vector3 p1(1, 0, 0);
	static const Vector3 p2(0, 1, 0);
	// With a normal almost along x, the projection below would leave nearly nothing of p1. That
	// projection needs a unit normal.
	Vector3 start = ::fabsf(normal.dot(p1)) > 0.99 ? p2 : p1;
	Vector3 perp = start - normal * start.dot(normal);
	return perp.normalize();
}

int Plane::get_intersection_with_segment(Vector3 p_from, Vector3 p_to, Vector3 *p_result, real_t p_epsilon) const {
	Vector3 segment = p_from - p_to;
	real_t den = normal.dot(segment);
	if (::fabsf(den) <= p_epsilon)
		return INTERSECT_NONE;
	// For plane z = 2 and a segment from z = 5 to z = 1, den = 4, t = 3/4 and the point has z = 2.
	real_t t = (normal.dot(p_from) - d) / den;
	if (t < -p_epsilon || t > 1 + p_epsilon)
		return INTERSECT_NONE;
	*p_result = p_from + segment * -t;
	return INTERSECT_POINT;
}

int Plane::get_intersection_with_ray(Vector3 p_from, Vector3 p_dir, Vector3 *p_result, real_t p_epsilon) const {
	real_t den = normal.dot(p_dir);
	if (::fabsf(den) <= p_epsilon)
		return INTERSECT_NONE;
	// The sign is reversed: points ahead of p_from have negative t.
	real_t t = (normal.dot(p_from) - d) / den;
	if (t > p_epsilon) // the plane lies behind the ray's origin
		return INTERSECT_NONE;
	*p_result = p_from - p_dir * t;
	return INTERSECT_POINT;
}

int Plane::get_intersection_with_rect(Vector3 p_from, Vector3 p_dir, Vector3 *p_result, real_t p_epsilon) const {
	real_t den = normal.dot(p_dir);
	real_t dist = normal.dot(p_from) - d;
	if (::fabsf(den) <= p_epsilon) {
		if (::fabsf(dist) > p_epsilon)
			return INTERSECT_NONE;
		*p_result = p_from;
		return INTERSECT_COPLANAR;
	}
	*p_result = p_from - p_dir * (dist / den);
	return INTERSECT_POINT;
}

bool Plane::get_intersection_with_planes(const Plane &p_plane2, const Plane &p_plane3, Vector3 *p_result) const {
	const Vector3 &n1 = normal;
	const Vector3 &n2 = p_plane2.normal;
	const Vector3 &n3 = p_plane3.normal;
	// Near zero when the normals lie in one plane, as when two are parallel; Cramer's rule would
	// then divide by it.
	real_t det = n1.dot(n2.cross(n3));
	if (::fabsf(det) <= 0.00001)
		return false;
	*p_result = (n2.cross(n3) * d + n3.cross(n1) * p_plane2.d + n1.cross(n2) * p_plane3.d) / det;
	return true;
}

bool Plane::get_segment_over(Vector3 &p_from, Vector3 &p_to, real_t p_epsilon) const {
	Vector3 point;
	if (get_intersection_with_segment(p_from, p_to, &point, p_epsilon) == INTERSECT_NONE)
		return is_point_over(p_from); // wholly on one side
	(is_point_over(p_from) ? p_to : p_from) = point;
	return true;
}

bool Plane::get_segment_under(Vector3 &p_from, Vector3 &p_to, real_t p_epsilon) const {
	Vector3 point;
	// Without a crossing, p_from decides for the whole segment, which stays unchanged.
	if (get_intersection_with_segment(p_from, p_to, &point, p_epsilon) == INTERSECT_NONE)
		return !is_point_over(p_from);
	(is_point_over(p_from) ? p_from : p_to) = point;
	return true;
}
