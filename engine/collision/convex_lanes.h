#ifndef CONVEX_LANES_H
#define CONVEX_LANES_H

// Four floats in SSE lanes, for the convex code's per-vertex loops. Each
// lane rounds as the scalar operation does (the x86-64 build emits no
// fused multiply-adds), so a loop written in lanes keeps its results to
// the bit when every lane repeats the scalar code's operations in order.

#include "types/math/matrix4.h"

#include <cstring>

typedef float Lanes4 __attribute__((vector_size(16)));
typedef int LaneMask __attribute__((vector_size(16)));

inline Lanes4 lanes_load(const float *p_from) {
	Lanes4 q;
	memcpy(&q, p_from, sizeof(q));
	return q;
}

inline Lanes4 lanes_splat(float p_s) {
	return Lanes4{ p_s, p_s, p_s, p_s };
}

// A transform's columns in lanes: transform() places a point as
// Matrix4::transform does, x, y and z in lanes 0-2 (lane 3 is unused).
struct LanesTransform {
	Lanes4 column_x, column_y, column_z, translation;

	Lanes4 transform(const Vector3 &p_v) const {
		return column_x * lanes_splat(p_v.x) + column_y * lanes_splat(p_v.y) + column_z * lanes_splat(p_v.z) + translation;
	}

	explicit LanesTransform(const Matrix4 &p_transform) :
			column_x(lanes_load(p_transform.m)), column_y(lanes_load(p_transform.m + 4)), column_z(lanes_load(p_transform.m + 8)), translation(lanes_load(p_transform.m + 12)) {}
};

#endif
