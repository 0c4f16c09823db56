#ifndef SOLVER_LANES_H
#define SOLVER_LANES_H

// Vectors in four float lanes: the contact solver's arithmetic.

#include <cstring>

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
// The first three lanes bit for bit (NaNs and signed zeros too), the
// fourth +0.
inline Lanes with_fourth_zero(const Lanes &p_l) {
	const Order keep = { -1, -1, -1, 0 };
	return (Lanes)((Order)p_l & keep);
}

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

	// Each column is read whole and its fourth lane cleared: one load per
	// column instead of three.
	void load(const Matrix4 &p_matrix) {
		for (int c = 0; c < 4; c++) {
			Lanes column;
			memcpy(&column, p_matrix.m + 4 * c, sizeof(column));
			columns[c] = lanes::with_fourth_zero(column);
		}
	}
	// Every entry loaded is 0 (or -0): the matrix moves no point anywhere.
	bool is_zero() const {
		lanes::Order nonzero = (columns[0] != 0) | (columns[1] != 0) | (columns[2] != 0) | (columns[3] != 0);
		return !(nonzero[0] | nonzero[1] | nonzero[2] | nonzero[3]);
	}
	Lanes transform(const Lanes &p_v) const {
		return columns[0] * lanes::splat(p_v[0]) + columns[1] * lanes::splat(p_v[1]) + columns[2] * lanes::splat(p_v[2]) + columns[3];
	}
};

#endif
