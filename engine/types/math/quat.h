#ifndef QUAT_H
#define QUAT_H

#include "types/math/vector3.h"

struct Matrix4;

// Rotation quaternion: (x, y, z) the vector part, w the scalar part.
// Matrix4 converts to and from it.
struct Quat {
	real_t x, y, z, w;

	Quat() :
			x(0), y(0), z(0), w(1) {}
	Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) :
			x(p_x), y(p_y), z(p_z), w(p_w) {}
	Quat(const Vector3 &p_axis, real_t p_angle) { set(p_axis, p_angle); }
	explicit Quat(const Matrix4 &p_matrix) { set(p_matrix); }

	Quat &set(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
		x = p_x;
		y = p_y;
		z = p_z;
		w = p_w;
		return *this;
	}
	Quat &set(const Quat &p_quat) { return *this = p_quat; }
	// The half-angle is -angle/2: the result converts to the matrix of a
	// turn by -angle, the opposite sense of Matrix4::load_rotate(axis, angle).
	// Callers (animation data among them) depend on this sense.
	Quat &set(const Vector3 &p_axis, real_t p_angle);
	// The rotation held in the upper 3x3 of the matrix.
	Quat &set(const Matrix4 &p_matrix);

	real_t get_x() const { return x; }
	real_t get_y() const { return y; }
	real_t get_z() const { return z; }
	real_t get_w() const { return w; }

	Quat &load_zero() { return set(0, 0, 0, 0); }
	Quat &load_identity() { return set(0, 0, 0, 1); }
	bool is_zero() const { return x == 0 && y == 0 && z == 0 && w == 0; }
	bool is_identity() const { return x == 0 && y == 0 && z == 0 && w == 1; }
	bool cmp(const Quat &p_q) const { return x == p_q.x && y == p_q.y && z == p_q.z && w == p_q.w; }
	bool operator==(const Quat &p_q) const { return cmp(p_q); }

	real_t dot(const Quat &p_q) const { return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w; }
	real_t squared() const { return dot(*this); }
	real_t length() const { return sqrtf(squared()); }

	Quat &add(const Quat &p_q) { return set(x + p_q.x, y + p_q.y, z + p_q.z, w + p_q.w); }
	Quat &sub(const Quat &p_q) { return set(x - p_q.x, y - p_q.y, z - p_q.z, w - p_q.w); }
	Quat &add(const Quat &p_a, const Quat &p_b) { return set(p_a).add(p_b); }
	Quat &sub(const Quat &p_a, const Quat &p_b) { return set(p_a).sub(p_b); }
	Quat &operator+=(const Quat &p_q) { return add(p_q); }
	Quat &operator-=(const Quat &p_q) { return sub(p_q); }
	Quat operator+(const Quat &p_q) const { return Quat(*this).add(p_q); }
	Quat operator-(const Quat &p_q) const { return Quat(*this).sub(p_q); }

	// A scalar is added to, subtracted from or multiplied into all four.
	Quat &operator+=(real_t p_s) { return set(x + p_s, y + p_s, z + p_s, w + p_s); }
	Quat &operator-=(real_t p_s) { return set(x - p_s, y - p_s, z - p_s, w - p_s); }
	Quat &operator*=(real_t p_s) { return set(x * p_s, y * p_s, z * p_s, w * p_s); }
	Quat operator+(real_t p_s) const { return Quat(*this) += p_s; }
	Quat operator-(real_t p_s) const { return Quat(*this) -= p_s; }
	Quat operator*(real_t p_s) const { return Quat(*this) *= p_s; }

	// Hamilton product; either operand may be this quaternion.
	Quat &mul(const Quat &p_a, const Quat &p_b);
	Quat &mul(const Quat &p_q) { return mul(*this, p_q); }
	Quat &operator*=(const Quat &p_q) { return mul(p_q); }
	Quat operator*(const Quat &p_q) const { return Quat().mul(*this, p_q); }

	// Kept for scripts; changes nothing.
	Quat &scalar(real_t p_s) { return *this; }
	Quat &abs() { return set(::fabsf(x), ::fabsf(y), ::fabsf(z), ::fabsf(w)); }
	Quat &neg() { return set(-x, -y, -z, -w); }
	Quat &cnj() { return set(-x, -y, -z, w); }
	// A length below 0.000001 gives the identity in the next three.
	Quat &normalize();
	// The conjugate divided by the length (not its square).
	Quat &set_as_inverse();
	Quat inverse() const { return Quat(*this).set_as_inverse(); }
	// The normalised inverse.
	Quat get_negated() const { return inverse().normalize(); }
	Quat operator-() const { return get_negated(); }

	Quat &ln();
	Quat &exp();

	// Interpolation along the shorter arc from a (t = 0) to b (t = 1),
	// stored here; the two-argument forms start from this quaternion.
	// Neither renormalises. They differ only at 1 - |a·b| = 0.000001, where
	// slerp is linear and blend spherical.
	Quat &blend(const Quat &p_a, const Quat &p_b, real_t p_t);
	Quat &blend(const Quat &p_q, real_t p_t) { return blend(*this, p_q, p_t); }
	Quat &slerp(const Quat &p_a, const Quat &p_b, real_t p_t);
	Quat &slerp(const Quat &p_q, real_t p_t) { return slerp(*this, p_q, p_t); }

	// Rotates v in place through the matrix of this quaternion.
	void transform(Vector3 &p_v) const;
	void get_euler_angles(real_t &r_a, real_t &r_b, real_t &r_c) const;
	// Kept for scripts: get_axes leaves its vectors unchanged and
	// set_from_axes does not read them; it always gives the identity.
	void get_axes(Vector3 *r_x = 0, Vector3 *r_y = 0, Vector3 *r_z = 0) const {}
	void set_from_axes(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z);
};

// Height of the point (x, y) on a virtual trackball of the given radius: on
// the sphere near the centre, on a hyperbolic sheet further out.
real_t trackball_height(real_t p_radius, real_t p_x, real_t p_y);

#endif
