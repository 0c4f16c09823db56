/*
 * Gives the math tests comparisons within a tolerance that return a gtest result carrying the
 * values, so a failed EXPECT_TRUE shows what differed. The tolerance is absolute and inclusive: 0
 * asks for equal values, and NaN fails.
 */
#ifndef MATH_TEST_UTIL_H
#define MATH_TEST_UTIL_H

#include "types/math/matrix4.h"
#include "types/math/quat.h"

#include <gtest/gtest.h>

// Component-wise closeness with a readable failure.
inline ::testing::AssertionResult vectors_near(const Vector3 &p_a, const Vector3 &p_b, double p_eps = 1e-5) {
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ") vs ("
										 << p_b.x << ", " << p_b.y << ", " << p_b.z << ")";
}

// Compares components, not rotations: q and -q turn a vector the same way but differ here, so a
// caller must match the signs first.
inline ::testing::AssertionResult quats_near(const Quat &p_a, const Quat &p_b, double p_eps = 1e-5) {
	if (std::fabs(p_a.x - p_b.x) <= p_eps && std::fabs(p_a.y - p_b.y) <= p_eps && std::fabs(p_a.z - p_b.z) <= p_eps && std::fabs(p_a.w - p_b.w) <= p_eps)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << p_a.x << ", " << p_a.y << ", " << p_a.z << ", " << p_a.w << ") vs ("
										 << p_b.x << ", " << p_b.y << ", " << p_b.z << ", " << p_b.w << ")";
}

inline ::testing::AssertionResult matrices_near(const Matrix4 &p_a, const Matrix4 &p_b, double p_eps = 1e-5) {
	for (int i = 0; i < 16; i++) {
		// The comparison is negated so that NaN counts as a mismatch; a plain "greater than" would
		// let it pass. The first mismatch ends the search.
		if (!(std::fabs(p_a.m[i] - p_b.m[i]) <= p_eps))
			return ::testing::AssertionFailure() << "element " << i << ": " << p_a.m[i] << " vs " << p_b.m[i];
	}
	return ::testing::AssertionSuccess();
}

#endif
