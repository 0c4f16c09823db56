#ifndef VECTOR3_H
#define VECTOR3_H

#include "types/math/math_funcs.h"

// Three-component vector of 32-bit floats; a plain value type.
struct Vector3 {
	real_t x, y, z;

	Vector3() :
			x(0), y(0), z(0) {}
	Vector3(real_t p_x, real_t p_y, real_t p_z) :
			x(p_x), y(p_y), z(p_z) {}

	Vector3 &set(real_t p_x, real_t p_y, real_t p_z) {
		x = p_x;
		y = p_y;
		z = p_z;
		return *this;
	}
	Vector3 &set(const Vector3 &p_v) { return *this = p_v; }
	// Axis 0, 1 or 2; any other axis is reported and changes nothing.
	void set(int p_axis, real_t p_value);

	real_t set_x(real_t p_x) { return x = p_x; }
	real_t set_y(real_t p_y) { return y = p_y; }
	real_t set_z(real_t p_z) { return z = p_z; }
	real_t get_x() const { return x; }
	real_t get_y() const { return y; }
	real_t get_z() const { return z; }

	void zero() { x = y = z = 0; }

	real_t squared_length() const { return x * x + y * y + z * z; }
	real_t length() const { return sqrtf(squared_length()); }
	real_t squared_distance_to(const Vector3 &p_v) const { return (*this - p_v).squared_length(); }
	real_t distance_to(const Vector3 &p_v) const { return (*this - p_v).length(); }

	// A zero vector stays zero in the three operations below.
	Vector3 &set_length(real_t p_length);
	Vector3 &normalize();
	Vector3 get_normalized() const {
		Vector3 v = *this;
		return v.normalize();
	}

	bool is_normalized() const { return ::fabs(squared_length() - 1.0f) <= 0.000001; }
	bool is_zero() const { return x == 0 && y == 0 && z == 0; }
	bool is_almost_zero() const { return squared_length() < 1.0000000000000002e-10; }

	bool cmp(const Vector3 &p_v) const { return x == p_v.x && y == p_v.y && z == p_v.z; }
	bool operator==(const Vector3 &p_v) const { return cmp(p_v); }
	// True only when every component is strictly smaller.
	bool operator<(const Vector3 &p_v) const { return x < p_v.x && y < p_v.y && z < p_v.z; }

	real_t dot(const Vector3 &p_v) const { return x * p_v.x + y * p_v.y + z * p_v.z; }
	static Vector3 cross(const Vector3 &p_a, const Vector3 &p_b) {
		return Vector3(p_a.y * p_b.z - p_a.z * p_b.y, p_a.z * p_b.x - p_a.x * p_b.z, p_a.x * p_b.y - p_a.y * p_b.x);
	}
	Vector3 cross(const Vector3 &p_v) const { return cross(*this, p_v); }
	Vector3 &set_as_cross_of(const Vector3 &p_a, const Vector3 &p_b) { return *this = cross(p_a, p_b); }
	Vector3 &set_as_cross_with(const Vector3 &p_v) { return *this = cross(*this, p_v); }
	// Unit normal of the triangle a, b, c; (0,0,0) when degenerate.
	Vector3 &set_as_normal_of(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
		return set_as_cross_of(p_b - p_a, p_c - p_a).normalize();
	}

	Vector3 &neg() { return set(-x, -y, -z); }
	Vector3 &abs() { return set(::fabsf(x), ::fabsf(y), ::fabsf(z)); }
	// No guard for z == 0.
	Vector3 &cartesianize() {
		x /= z;
		y /= z;
		z = 1;
		return *this;
	}
	Vector3 &min(const Vector3 &p_v) { return set(MIN(x, p_v.x), MIN(y, p_v.y), MIN(z, p_v.z)); }
	Vector3 &max(const Vector3 &p_v) { return set(MAX(x, p_v.x), MAX(y, p_v.y), MAX(z, p_v.z)); }
	Vector3 &adjust_min_bounds() { return set(MAX(x, 0), MAX(y, 0), MAX(z, 0)); }
	Vector3 &add(const Vector3 &p_v) { return *this += p_v; }
	Vector3 &sub(const Vector3 &p_v) { return *this -= p_v; }

	Vector3 operator-() const { return Vector3(-x, -y, -z); }
	Vector3 operator+(const Vector3 &p_v) const { return Vector3(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3 operator-(const Vector3 &p_v) const { return Vector3(x - p_v.x, y - p_v.y, z - p_v.z); }
	Vector3 operator*(const Vector3 &p_v) const { return Vector3(x * p_v.x, y * p_v.y, z * p_v.z); }
	Vector3 operator/(const Vector3 &p_v) const { return Vector3(x / p_v.x, y / p_v.y, z / p_v.z); }
	Vector3 operator*(real_t p_s) const { return Vector3(x * p_s, y * p_s, z * p_s); }
	Vector3 operator/(real_t p_s) const { return Vector3(x / p_s, y / p_s, z / p_s); }
	Vector3 &operator+=(const Vector3 &p_v) { return set(x + p_v.x, y + p_v.y, z + p_v.z); }
	Vector3 &operator-=(const Vector3 &p_v) { return set(x - p_v.x, y - p_v.y, z - p_v.z); }
	Vector3 &operator*=(real_t p_s) { return set(x * p_s, y * p_s, z * p_s); }
	Vector3 &operator/=(real_t p_s) { return set(x / p_s, y / p_s, z / p_s); }

	static Vector3 lerp(const Vector3 &p_a, const Vector3 &p_b, real_t p_t) { return p_a + (p_b - p_a) * p_t; }
	Vector3 lerp(const Vector3 &p_v, real_t p_t) const { return lerp(*this, p_v, p_t); }
	// Cubic Hermite curve from p0 (t = 0) to p1 (t = 1) with tangents m0, m1;
	// this vector's own value is not used.
	Vector3 &cubic(const Vector3 &p_p0, const Vector3 &p_m0, const Vector3 &p_m1, const Vector3 &p_p1, real_t p_t);

	Vector3 reflect(const Vector3 &p_n) const { return *this - p_n * (2 * dot(p_n)); }
	Vector3 slide(const Vector3 &p_n) const;
	// Neither of these three guards a zero length.
	Vector3 project(const Vector3 &p_v) const;
	real_t cos_with(const Vector3 &p_v) const { return dot(p_v) / (length() * p_v.length()); }
	real_t angle_with(const Vector3 &p_v) const { return acosf(cos_with(p_v)); }

	bool is_colinear_with(const Vector3 &p_v) const { return cross(p_v).is_zero(); }
	Vector3 get_orthogonal_vector() const;
	// Turns the part of this vector perpendicular to the axis by the angle
	// and gives it the whole length: the part along the axis is dropped.
	void rotate(const Vector3 &p_axis, real_t p_angle);
	void snap(real_t p_step);
};

#endif
