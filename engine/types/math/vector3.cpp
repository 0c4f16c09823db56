/*
 * Implements the longer vector operations: scaling to a length, curves, and directions relative to
 * a normal or axis.
 */
#include "types/math/vector3.h"

#include "types/error_macros.h"

void Vector3::set(int p_axis, real_t p_value) {
	ERR_FAIL_INDEX(p_axis, 3);
	(p_axis == 0 ? x : p_axis == 1 ? y : z) = p_value;
}

Vector3 &Vector3::set_length(real_t p_length) {
	real_t l = length();
	if (l != 0)
		*this *= p_length / l;
	return *this;
}

Vector3 &Vector3::normalize() {
	real_t l = length();
	if (l != 0)
		*this /= l;
	return *this;
}

Vector3 &Vector3::cubic(const Vector3 &p_p0, const Vector3 &p_m0, const Vector3 &p_m1, const Vector3 &p_p1, real_t p_t) {
	real_t t2 = p_t * p_t;
	real_t t3 = t2 * p_t;
	real_t h00 = 2 * t3 - 3 * t2 + 1;
	real_t h01 = 3 * t2 - 2 * t3;
	real_t h10 = t3 - 2 * t2 + p_t;
	real_t h11 = t3 - t2;
	// At t = 0.5 the points weigh 0.5 each and the tangents 0.125 and -0.125.
	return *this = p_p0 * h00 + p_m0 * h10 + p_m1 * h11 + p_p1 * h01;
}

Vector3 Vector3::slide(const Vector3 &p_n) const {
	real_t l = length();
	if (l == 0)
		return Vector3();
	Vector3 dir = *this / l;
	// For a unit normal the double cross product is the part of dir along the surface. Heading
	// into the surface also shrinks it: (3,-4,0) on normal (0,1,0) gives (0.6,0,0).
	return p_n.cross(dir.cross(p_n)) * (l * (1 + dir.dot(p_n)));
}

Vector3 Vector3::project(const Vector3 &p_v) const {
	real_t l = length();
	real_t vl = p_v.length();
	return p_v * (l * (dot(p_v) / (l * vl)) / vl);
}

Vector3 Vector3::get_orthogonal_vector() const {
	// A vector along z would give zero here, so it is crossed with the y axis instead. The result
	// is not normalised.
	if (x != 0 || y != 0)
		return Vector3(-y, x, 0);
	return Vector3(0, 1, 0).cross(*this);
}

void Vector3::rotate(const Vector3 &p_axis, real_t p_angle) {
	Vector3 u = cross(p_axis).normalize();
	Vector3 w = u.cross(p_axis).normalize();
	// u and w span the plane perpendicular to the axis, and theta is the current angle there plus
	// the turn. A vector parallel to the axis becomes zero.
	real_t theta = atan2f(dot(u), dot(w)) + p_angle;
	*this = (u * sinf(theta) + w * cosf(theta)) * length();
}

void Vector3::snap(real_t p_step) {
	Vector3 h = *this + Vector3(p_step / 2, p_step / 2, p_step / 2);
	set(h.x - fmodf(h.x, p_step), h.y - fmodf(h.y, p_step), h.z - fmodf(h.z, p_step));
}
