#ifndef MATRIX4_H
#define MATRIX4_H

#include "types/math/vector3.h"

struct Plane;
struct Quat;
struct Rect3;

// 4x4 transform stored column by column: element m[4c + r] is row r of
// column c. Columns 0-2 hold the local X, Y and Z axes, elements 12-14 the
// translation, and points transform as column vectors: (A·B)·p = A·(B·p).
// "Post-multiply by R" means this = this·R (R acts first, in the local frame).
struct Matrix4 {
	real_t m[16];

	static const Matrix4 IDENTITY;

	Matrix4() { load_identity(); }
	// Elements in storage order. constexpr, so that IDENTITY is set before
	// any other static initialiser can read it.
	constexpr Matrix4(real_t p_m0, real_t p_m1, real_t p_m2, real_t p_m3, real_t p_m4, real_t p_m5, real_t p_m6, real_t p_m7,
			real_t p_m8, real_t p_m9, real_t p_m10, real_t p_m11, real_t p_m12, real_t p_m13, real_t p_m14, real_t p_m15) :
			m{ p_m0, p_m1, p_m2, p_m3, p_m4, p_m5, p_m6, p_m7, p_m8, p_m9, p_m10, p_m11, p_m12, p_m13, p_m14, p_m15 } {}
	explicit Matrix4(const Quat &p_quat);

	Matrix4 &set(const Matrix4 &p_matrix) { return *this = p_matrix; }
	Matrix4 &set(real_t p_m0, real_t p_m1, real_t p_m2, real_t p_m3, real_t p_m4, real_t p_m5, real_t p_m6, real_t p_m7,
			real_t p_m8, real_t p_m9, real_t p_m10, real_t p_m11, real_t p_m12, real_t p_m13, real_t p_m14, real_t p_m15);
	// Column outside 0..3: reported, nothing changes.
	void set_col(int col, real_t p_x, real_t p_y, real_t p_z, real_t p_w);
	// Element m[4a + b]; the caller keeps both indices in 0..3.
	// Row p_row of column p_col; both lie in 0..3, else reported (0 read,
	// nothing written).
	real_t get(int p_col, int p_row) const;
	void set(int p_col, int p_row, real_t p_value);
	// Column i (elements 4i .. 4i + 3).
	real_t *operator[](int p_col) { return &m[4 * p_col]; }
	const real_t *operator[](int p_col) const { return &m[4 * p_col]; }

	Matrix4 &load_identity();
	Matrix4 &load_zero();
	bool is_identity() const { return cmp(IDENTITY); }
	bool is_zero() const;
	bool cmp(const Matrix4 &p_matrix) const;
	bool operator==(const Matrix4 &p_matrix) const { return cmp(p_matrix); }

	Vector3 get_translation() const { return Vector3(m[12], m[13], m[14]); }
	void set_translation(const Vector3 &p_v) {
		m[12] = p_v.x;
		m[13] = p_v.y;
		m[14] = p_v.z;
	}
	void clear_translation() { set_translation(Vector3()); }
	void clear_rotation_scaling();
	Vector3 get_x() const { return Vector3(m[0], m[1], m[2]); }
	Vector3 get_y() const { return Vector3(m[4], m[5], m[6]); }
	Vector3 get_z() const { return Vector3(m[8], m[9], m[10]); }
	Vector3 get_scale() const { return Vector3(get_x().length(), get_y().length(), get_z().length()); }
	void transpose();

	Matrix4 &add(const Matrix4 &p_matrix);
	Matrix4 &sub(const Matrix4 &p_matrix);
	Matrix4 &add(const Matrix4 &p_a, const Matrix4 &p_b) { return set(p_a).add(p_b); }
	Matrix4 &sub(const Matrix4 &p_a, const Matrix4 &p_b) { return set(p_a).sub(p_b); }
	Matrix4 &operator+=(const Matrix4 &p_matrix) { return add(p_matrix); }
	Matrix4 &operator-=(const Matrix4 &p_matrix) { return sub(p_matrix); }
	Matrix4 operator+(const Matrix4 &p_matrix) const { return Matrix4(*this).add(p_matrix); }
	Matrix4 operator-(const Matrix4 &p_matrix) const { return Matrix4(*this).sub(p_matrix); }
	// this = a·b; either operand may be this matrix itself.
	Matrix4 &mul(const Matrix4 &p_a, const Matrix4 &p_b);
	Matrix4 &mul(const Matrix4 &p_matrix) { return mul(*this, p_matrix); }
	Matrix4 operator*(const Matrix4 &p_matrix) const {
		Matrix4 r;
		return r.mul(*this, p_matrix);
	}
	Matrix4 &operator*=(const Matrix4 &p_matrix) { return mul(p_matrix); }

	Matrix4 &load_translate(real_t p_x, real_t p_y, real_t p_z);
	Matrix4 &load_translate(const Vector3 &p_v) { return load_translate(p_v.x, p_v.y, p_v.z); }
	// Post-multiplies: the translation is applied in the local frame.
	Matrix4 &translate(real_t p_x, real_t p_y, real_t p_z);
	Matrix4 &translate(const Vector3 &p_v) { return translate(p_v.x, p_v.y, p_v.z); }
	Matrix4 &translate_neg(const Vector3 &p_v) { return translate(-p_v); }
	Matrix4 &load_scale(real_t p_x, real_t p_y, real_t p_z);
	Matrix4 &load_scale(const Vector3 &p_v) { return load_scale(p_v.x, p_v.y, p_v.z); }
	Matrix4 &scale(real_t p_x, real_t p_y, real_t p_z);
	Matrix4 &scale(const Vector3 &p_v) { return scale(p_v.x, p_v.y, p_v.z); }

	Matrix4 &rotate_x(real_t p_angle);
	Matrix4 &rotate_y(real_t p_angle);
	Matrix4 &rotate_z(real_t p_angle);
	// The axis must be of unit length; it is not normalised.
	Matrix4 &load_rotate(const Vector3 &p_axis, real_t p_angle);
	Matrix4 &rotate(const Vector3 &p_axis, real_t p_angle);
	Matrix4 &load_rotate(const Quat &p_quat);
	Matrix4 &rotate(const Quat &p_quat);
	// rotate_x, then rotate_y, then rotate_z by the three components.
	Matrix4 &load_rotate_euler(const Vector3 &p_angles);
	Matrix4 &rotate_euler(const Vector3 &p_angles);
	// this = Rz(-c)·Ry(-a)·Rx(-b): a turns about Y, b about X, c about Z.
	void set_euler_rotation(real_t p_a, real_t p_b, real_t p_c);
	// Recovers (b, c, a) of set_euler_rotation; false at the poles, where
	// the second angle is 0.
	bool get_euler_rotation(real_t &r_a, real_t &r_b, real_t &r_c) const;
	// Rotation R·A where A turns a towards b and R rolls about b; both
	// vectors are normalised first.
	Matrix4 &rebuild_from_rotated_vector_and_roll(const Vector3 &p_a, const Vector3 &p_b, real_t p_roll);

	// Camera at eye looking along -z towards target.
	Matrix4 &set_lookat(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
	// Field of view in degrees; a zero depth range, angle or aspect leaves
	// the matrix unchanged.
	Matrix4 &set_projection(real_t p_fovy, real_t p_aspect, real_t p_near, real_t p_far);
	Matrix4 &set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);
	// The offsets go to elements 3, 7 and 11 (the bottom row), which callers
	// of this matrix expect.
	Matrix4 &set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);

	// Full-pivot Gauss-Jordan in place. A running determinant below 1e-7
	// refuses (even for some invertible matrices) and leaves the elements
	// partly reduced: keep a copy when the old value matters.
	bool set_as_inverse();
	Matrix4 inverse() const {
		Matrix4 r = *this;
		r.set_as_inverse();
		return r;
	}
	void orthonormalize();

	// The vector transforms are inline: collision runs them for every
	// vertex and support point of every pair.
	Vector3 &transform(Vector3 &p_v) const {
		transform_no_translation(p_v);
		return p_v += get_translation();
	}
	void transform_copy(const Vector3 &p_src, Vector3 &r_dst) const {
		r_dst = p_src;
		transform(r_dst);
	}
	void transform_no_translation(Vector3 &p_v) const {
		Vector3 v = p_v;
		p_v.x = m[0] * v.x + m[4] * v.y + m[8] * v.z;
		p_v.y = m[1] * v.x + m[5] * v.y + m[9] * v.z;
		p_v.z = m[2] * v.x + m[6] * v.y + m[10] * v.z;
	}
	// Exact only when the upper 3x3 is orthonormal.
	void inverse_transform(Vector3 &p_v) const {
		p_v -= get_translation();
		inverse_transform_no_translation(p_v);
	}
	void inverse_transform_no_translation(Vector3 &p_v) const {
		Vector3 v = p_v;
		p_v.set(v.dot(get_x()), v.dot(get_y()), v.dot(get_z()));
	}
	// Exact for rigid and uniformly scaled transforms only.
	Plane &transform(Plane &p_plane) const;
	void transform_aabb(Rect3 &p_aabb) const;
	void transform_aabb_no_translation(Rect3 &p_aabb) const;
	void inverse_transform_aabb(Rect3 &p_aabb) const;

	void set_spherical_billboard(const Matrix4 &p_camera, const Matrix4 &p_model, const Matrix4 *p_inverse_camera = 0, const Vector3 *p_scale = 0);
	void set_cylindrical_billboard(const Matrix4 &p_camera, const Matrix4 &p_model, const Matrix4 *p_inverse_camera = 0) {}
};

#endif
