#ifndef SOLVER_LANES_H
#define SOLVER_LANES_H

// Vectors in four float lanes: the contact solver's arithmetic.

#include "types/math/matrix4.h"
#include "types/math/vector3.h"

// A Vector3 in the first three lanes of one 16-byte vector, the fourth lane
// zero. Each function rounds every lane as Vector3's operation of the same
// name does, in the same order, so a solve in lanes gives the very floats
// a solve in Vector3 gives, in fewer instructions (the x86-64 build emits
// no fused multiply-adds). Aligned as a float: a struct holding lanes asks
// no more of the pool it lives in than one holding floats.
typedef float Lanes __attribute__((vector_size(16), aligned(4)));

namespace lanes {

typedef int Order __attribute__((vector_size(16)));

inline Lanes of(const Vector3 &p_v) { return Lanes{ p_v.x, p_v.y, p_v.z, 0 }; }
inline Vector3 to_vector(const Lanes &p_l) { return Vector3(p_l[0], p_l[1], p_l[2]); }
inline Lanes splat(float p_s) { return Lanes{ p_s, p_s, p_s, p_s }; }

inline float dot(const Lanes &p_a, const Lanes &p_b) {
	Lanes products = p_a * p_b;
	return products[0] + products[1] + products[2];
}

inline float length(const Lanes &p_v) { return sqrtf(dot(p_v, p_v)); }

inline Lanes cross(const Lanes &p_a, const Lanes &p_b) {
	const Order yzx = { 1, 2, 0, 3 }, zxy = { 2, 0, 1, 3 };
	return __builtin_shuffle(p_a, yzx) * __builtin_shuffle(p_b, zxy) - __builtin_shuffle(p_a, zxy) * __builtin_shuffle(p_b, yzx);
}

} // namespace lanes

// A Matrix4 applied to points in lanes, as Matrix4::transform: the three
// axis columns, then the translation, summed in that order.
struct LanesMatrix {
	Lanes columns[4]; // fourth lanes zero

	void load(const Matrix4 &p_matrix) {
		const real_t *m = p_matrix.m;
		for (int c = 0; c < 4; c++)
			columns[c] = Lanes{ m[4 * c], m[4 * c + 1], m[4 * c + 2], 0 };
	}
	Lanes transform(const Lanes &p_v) const {
		return columns[0] * lanes::splat(p_v[0]) + columns[1] * lanes::splat(p_v[1]) + columns[2] * lanes::splat(p_v[2]) + columns[3];
	}
};

#endif
