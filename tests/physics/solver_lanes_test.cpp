// The solver's four-lane matrix: what it loads of a Matrix4, and when it
// counts as turning nothing.

#include "physics/solver_lanes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Matrix4 zeros() {
	Matrix4 m;
	for (float &entry : m.m)
		entry = 0;
	return m;
}

// Every entry of the three axis columns and of the translation counts, and
// so do NaN and infinity; a negative zero is a zero. The fourth row is not
// loaded at all.
TEST(SolverLanesTest, AMatrixTurnsNothingOnlyWhenEveryLoadedEntryIsZero) {
	const struct {
		const char *name;
		int entry;
		float value;
		bool zero;
	} cases[] = {
		{ "all zero", 0, 0, true },
		{ "negative zero", 5, -0.0f, true },
		{ "fourth row", 15, 1, true },
		{ "fourth row of a column", 7, 1, true },
		{ "x column, y", 1, 1e-30f, false },
		{ "y column, z", 6, -2, false },
		{ "z column, z", 10, 0.5f, false },
		{ "translation, z", 14, 3, false },
		{ "NaN", 9, NAN, false },
		{ "infinity", 2, INFINITY, false },
	};
	for (const auto &c : cases) {
		Matrix4 m = zeros();
		m.m[c.entry] = c.value;
		LanesMatrix lanes_matrix;
		lanes_matrix.load(m);
		EXPECT_EQ(lanes_matrix.is_zero(), c.zero) << c.name;
	}
}

// Each column arrives bit for bit in its first three lanes, its fourth lane
// +0 whatever the matrix holds there.
TEST(SolverLanesTest, ColumnsLoadBitForBitWithTheFourthLaneZero) {
	Matrix4 m;
	for (int i = 0; i < 16; i++)
		m.m[i] = i % 4 == 3 ? NAN : -0.0f - i * 0.25f;
	LanesMatrix lanes_matrix;
	lanes_matrix.load(m);
	for (int c = 0; c < 4; c++) {
		for (int r = 0; r < 3; r++) {
			float loaded = lanes_matrix.columns[c][r];
			EXPECT_EQ(memcmp(&loaded, &m.m[4 * c + r], sizeof(float)), 0) << "column " << c << " row " << r;
		}
		float fourth = lanes_matrix.columns[c][3];
		EXPECT_EQ(fourth, 0) << "column " << c;
		EXPECT_FALSE(std::signbit(fourth)) << "column " << c;
	}
}

} // namespace
