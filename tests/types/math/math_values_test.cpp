/*
 * Runs a table of small computations through one parameterized test. Each row carries a function
 * that returns a list of numbers, the list expected and a tolerance. The test calls the function,
 * compares the lengths, then compares value by value, and finally requires that nothing was
 * reported. The overloads of values() turn vectors, quaternions and planes into such lists, so a
 * new check usually needs only a new row.
 */
#include "engine_test.h"

#include "types/math/convex_group.h"
#include "types/math/matrix4.h"
#include "types/math/quat.h"

#include <functional>

// Reference values of the math types, one row per case: what the code
// computes, flattened to numbers, against the values callers rely on.
namespace {

struct NumericCase {
	const char *name;
	// Kept as a function so that the math runs inside the test for its row, not while the table is
	// being built.
	std::function<std::vector<double>()> compute;
	std::vector<double> expected;
	// One absolute tolerance for all values of the row; 0 demands an exact match.
	double tolerance;
};

std::vector<double> values(const Vector3 &p_v) {
	return { p_v.x, p_v.y, p_v.z };
}

std::vector<double> values(const Quat &p_q) {
	return { p_q.x, p_q.y, p_q.z, p_q.w };
}

std::vector<double> values(const Plane &p_p) {
	return { p_p.normal.x, p_p.normal.y, p_p.normal.z, p_p.d };
}

// With 90 degrees and aspect 1, elements 0 and 5 are 1 / tan(45 degrees) = 1. Near 1 and far 100
// give -(100 + 1) / 99 for element 10 and -2 * 100 * 1 / 99 for element 14.
Matrix4 projection_90() {
	Matrix4 m;
	m.set_projection(90, 1, 1, 100);
	return m;
}

// Builds the six planes afresh on each call. The rows below fix their order: near, far, left, top,
// right, bottom.
Plane projection_plane(int p_index) {
	ConvexGroup group;
	group.create_from_projection(projection_90());
	return group.get(p_index);
}

const NumericCase numeric_cases[] = {
	{ "first value of the generator from its start seed",
			[] {
				Uint32 seed = 1234567;
				Uint32 value = Math::rand_from_seed(&seed);
				return std::vector<double>{ double(value), double(seed) };
			},
			{ 1422014746, 1422014746 }, 0 },
	{ "quaternion from axis and angle takes the negative half-angle",
			[] { return values(Quat(Vector3(0, 0, 1), Math_PI / 2)); },
			{ 0, 0, -0.70710678, 0.70710678 }, 1e-6 },
	{ "that quaternion turns x into -y",
			[] {
				Vector3 v(1, 0, 0);
				// The half-angle is 45 degrees, whose sine enters the quaternion with a minus
				// sign. The turn is therefore opposite to the one Matrix4 makes for the same axis
				// and angle.
				Quat(Vector3(0, 0, 1), Math_PI / 2).transform(v);
				return values(v);
			},
			{ 0, -1, 0 }, 1e-6 },
	{ "inverse refused below the determinant threshold although invertible",
			[] {
				Matrix4 m;
				// The determinant is 0.001 cubed, about 1e-9, which counts as singular although
				// each scale has a reciprocal.
				m.load_scale(1e-3, 1e-3, 1e-3);
				return std::vector<double>{ double(m.set_as_inverse()) };
			},
			{ 0 }, 0 },
	{ "inverse accepted just above the threshold",
			[] {
				Matrix4 m;
				// Here the determinant is about 1e-6, which is accepted, and each scale of 0.01
				// becomes 100.
				m.load_scale(1e-2, 1e-2, 1e-2);
				bool ok = m.set_as_inverse();
				return std::vector<double>{ double(ok), m.m[0], m.m[5], m.m[10] };
			},
			{ 1, 100, 100, 100 }, 1e-3 },
	{ "projection matrix elements 0, 5, 10, 11, 14, 15",
			[] {
				Matrix4 m = projection_90();
				return std::vector<double>{ m.m[0], m.m[5], m.m[10], m.m[11], m.m[14], m.m[15] };
			},
			{ 1, 1, -101.0 / 99, -1, -200.0 / 99, 0 }, 1e-6 },
	{ "projection leaves the other elements 0",
			[] {
				Matrix4 m = projection_90();
				return std::vector<double>{ m.m[1], m.m[2], m.m[3], m.m[4], m.m[6], m.m[7], m.m[8], m.m[9], m.m[12], m.m[13] };
			},
			{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0 },
	{ "near plane of the projection", [] { return values(projection_plane(0)); }, { 0, 0, 1, -1 }, 1e-5 },
	{ "far plane of the projection", [] { return values(projection_plane(1)); }, { 0, 0, -1, 100 }, 1e-3 },
	{ "left plane of the projection", [] { return values(projection_plane(2)); }, { -0.70710678, 0, 0.70710678, 0 }, 1e-6 },
	{ "top plane of the projection", [] { return values(projection_plane(3)); }, { 0, 0.70710678, 0.70710678, 0 }, 1e-6 },
	{ "right plane of the projection", [] { return values(projection_plane(4)); }, { 0.70710678, 0, 0.70710678, 0 }, 1e-6 },
	{ "bottom plane of the projection", [] { return values(projection_plane(5)); }, { 0, -0.70710678, 0.70710678, 0 }, 1e-6 },
	{ "Euler angles come back as (b, c, a)",
			[] {
				Matrix4 m;
				// The three angles differ, so the changed order of the outputs shows: the first
				// input, 0.1, comes back in the third output.
				m.set_euler_rotation(0.1, 0.2, 0.3);
				real_t a, b, c;
				bool ok = m.get_euler_rotation(a, b, c);
				return std::vector<double>{ a, b, c, double(ok) };
			},
			{ 0.2, 0.3, 0.1, 1 }, 1e-6 },
	{ "Euler angles at the pole flag false and give the second angle 0",
			[] {
				Matrix4 m;
				m.set_euler_rotation(Math_PI / 2, 0.25, 0);
				real_t a, b, c;
				bool ok = m.get_euler_rotation(a, b, c);
				// Only the second angle and the flag are compared; the row makes no promise about
				// the other two angles at the pole.
				return std::vector<double>{ b, double(ok) };
			},
			{ 0, 0 }, 0 },
};

// gtest finds this overload through the namespace of NumericCase, so it must stay beside the type.
// It makes a failure show the name of the row.
void PrintTo(const NumericCase &p_case, std::ostream *p_out) {
	*p_out << p_case.name;
}

class MathValuesTest : public EngineTest, public ::testing::WithParamInterface<NumericCase> {};

TEST_P(MathValuesTest, MatchesReference) {
	const NumericCase &c = GetParam();
	std::vector<double> actual = c.compute();
	// Stops on a length mismatch, because the loop below uses the same index for both lists.
	ASSERT_EQ(actual.size(), c.expected.size()) << c.name;
	for (size_t i = 0; i < actual.size(); i++)
		EXPECT_NEAR(actual[i], c.expected[i], c.tolerance) << c.name << ", value " << i;
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(Reference, MathValuesTest, ::testing::ValuesIn(numeric_cases));

} // namespace
