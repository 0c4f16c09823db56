/*
 * Builds, combines and interpolates rotation quaternions. Results are stored in the object and
 * most methods return it, so calls can be chained. The constructions that divide by a length fall
 * back to the identity when that length is nearly zero, and both interpolations share one helper
 * for their spherical weights.
 */
#include "types/math/quat.h"

#include "types/math/matrix4.h"

Quat &Quat::set(const Vector3 &p_axis, real_t p_angle) {
	real_t n = p_axis.length();
	if (n < 0.000001)
		return load_identity();
	// Dividing by n lets the axis have any length: axis (0,0,2) with angle pi gives (0,0,-1) and w
	// near 0.
	real_t h = p_angle * -0.5f;
	Vector3 v = p_axis * (sinf(h) / n);
	return set(v.x, v.y, v.z, cosf(h));
}

Quat &Quat::set(const Matrix4 &p_matrix) {
	const real_t *m = p_matrix.m;
	real_t trace = m[0] + m[5] + m[10];
	if (trace > 0) {
		real_t s = sqrtf(trace + 1);
		w = s / 2;
		s = 0.5f / s;
		return set((m[6] - m[9]) * s, (m[8] - m[2]) * s, (m[1] - m[4]) * s, w);
	}
	// From the largest diagonal element (lower index on ties).
	static const int next[3] = { 1, 2, 0 };
	// With no positive trace, w may be near zero, so the root is taken for the component with the
	// largest diagonal. For diagonal 1, -1, -1, i is 0, r is 2 and x becomes 1.
	int i = 0;
	if (m[0] < m[5])
		i = 1;
	if (m[5 * i] < m[10])
		i = 2;
	int j = next[i];
	int k = next[j];
	real_t r = sqrtf(m[5 * i] - (m[5 * k] + m[5 * j]) + 1);
	if (::fabsf(r) < 0.000001)
		return load_identity();
	real_t s = 0.5f / r;
	real_t *q[3] = { &x, &y, &z };
	*q[i] = r / 2;
	*q[j] = (m[i + 4 * j] + m[j + 4 * i]) * s;
	*q[k] = (m[i + 4 * k] + m[k + 4 * i]) * s;
	w = (m[k + 4 * j] - m[j + 4 * k]) * s;
	return *this;
}

Quat &Quat::mul(const Quat &p_a, const Quat &p_b) {
	const Quat a = p_a;
	const Quat b = p_b;
	return set(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
			a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
			a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
			a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Quat &Quat::normalize() {
	real_t l = length();
	if (l < 0.000001)
		return load_identity();
	return set(x / l, y / l, z / l, w / l);
}

Quat &Quat::set_as_inverse() {
	real_t l = length();
	if (l < 0.000001)
		return load_identity();
	return set(-x / l, -y / l, -z / l, w / l);
}

// Scales the vector part to the half-angle and drops the overall length; exp() turns that back
// into sine and cosine. A vector of length 1 with w 0 gets length pi/2 here.
Quat &Quat::ln() {
	real_t v = Vector3(x, y, z).length();
	real_t f = v < 0.000001 ? 0 : atan2f(v, w) / v;
	return set(x * f, y * f, z * f, 0);
}

Quat &Quat::exp() {
	real_t theta = Vector3(x, y, z).length();
	real_t f = theta < 0.000001 ? 1 : sinf(theta) / theta;
	return set(x * f, y * f, z * f, cosf(theta));
}

// Weights of the two ends for a spherical step of t over the angle whose
// cosine is p_cos.
static void spherical_weights(real_t p_cos, real_t p_t, real_t &r_a, real_t &r_b) {
	double theta = ::acos(p_cos);
	double s = ::sin(theta);
	r_a = ::sin((1 - p_t) * theta) / s;
	r_b = ::sin(p_t * theta) / s;
}

Quat &Quat::blend(const Quat &p_a, const Quat &p_b, real_t p_t) {
	real_t c = p_a.dot(p_b);
	real_t m = ::fabsf(c);
	real_t wa = 1 - p_t, wb = p_t;
	// Nearly equal ends keep the linear weights, because the sine would be about zero as a
	// divisor. This also catches m rounded above 1, which acos cannot take.
	if (!(1 - m < 0.000001f))
		spherical_weights(m, p_t, wa, wb);
	// A quaternion and its negative are the same rotation, so flipping one end selects the shorter
	// arc.
	if (c < 0)
		wb = -wb;
	return *this = p_a * wa + p_b * wb;
}

Quat &Quat::slerp(const Quat &p_a, const Quat &p_b, real_t p_t) {
	real_t c = p_a.dot(p_b);
	Quat b = p_b;
	if (c < 0) {
		c = -c;
		b.neg();
	}
	real_t wa = 1 - p_t, wb = p_t;
	if (1 - c > 0.000001)
		spherical_weights(c, p_t, wa, wb);
	return *this = p_a * wa + b * wb;
}

void Quat::transform(Vector3 &p_v) const {
	Matrix4(*this).transform(p_v);
}

// The atan2f ratios hold at any length, but the asinf argument is a sine only for a unit
// quaternion.
void Quat::get_euler_angles(real_t &r_a, real_t &r_b, real_t &r_c) const {
	r_a = atan2f(2 * (w * x + y * z), w * w - x * x - y * y + z * z);
	r_b = asinf(2 * (w * y - x * z));
	r_c = atan2f(2 * (x * y + w * z), w * w + x * x - y * y - z * z);
}

void Quat::set_from_axes(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z) {
	set(Matrix4::IDENTITY);
}

real_t trackball_height(real_t p_radius, real_t p_x, real_t p_y) {
	real_t d = sqrtf(p_x * p_x + p_y * p_y);
	// Both surfaces have height radius / sqrt(2) at this distance, so the height has no jump
	// there.
	if (p_radius * 0.7071067811865476 > d)
		return sqrtf(p_radius * p_radius - d * d);
	real_t t = p_radius / 1.4142135623730951;
	return t * t / d;
}
