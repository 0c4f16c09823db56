#include "engine_test.h"

#include "types/math/math_funcs.h"

#include <cmath>

namespace {

class MathFuncsTest : public EngineTest {};

// The only test that draws from the shared generator, so its first draw is
// the process's first (ctest also runs each test in its own process).
TEST_F(MathFuncsTest, SharedGeneratorFollowsTheSeededSequence) {
	Uint32 seed = 1234567;
	Uint32 first = Math::rand_from_seed(&seed);
	EXPECT_EQ(first, 1422014746u);
	EXPECT_EQ(Math::rand(), first);

	Uint32 second = Math::rand_from_seed(&seed);
	EXPECT_DOUBLE_EQ(Math::randf(), second / 2147483647.0);

	Uint32 third = Math::rand_from_seed(&seed);
	EXPECT_DOUBLE_EQ(Math::random(10, 20), 10 + third * std::ldexp(1.0, -31) * 10);
}

TEST_F(MathFuncsTest, SeedZeroActsAsFixedSeed) {
	Uint32 zero = 0;
	Uint32 fixed = 0x12345987;
	EXPECT_EQ(Math::rand_from_seed(&zero), Math::rand_from_seed(&fixed));
	EXPECT_EQ(zero, fixed);
}

TEST_F(MathFuncsTest, SequenceKeepsFullStateButMasksResult) {
	// Continuing from a seed must give the same values as starting over.
	Uint32 seed = 42;
	for (int i = 0; i < 1000; i++) {
		Uint32 before = seed;
		Uint32 value = Math::rand_from_seed(&seed);
		EXPECT_LE(value, Uint32(Math::RANDOM_MAX));
		EXPECT_EQ(value, seed & 0x7FFFFFFF);
		Uint32 again = before;
		EXPECT_EQ(Math::rand_from_seed(&again), value);
	}
}

TEST_F(MathFuncsTest, RoundsHalvesAwayFromZero) {
	const struct {
		double in, out;
	} cases[] = { { 2.5, 3 }, { -2.5, -3 }, { 2.4, 2 }, { -0.4, -0.0 }, { 0, 0 } };
	for (const auto &c : cases)
		EXPECT_EQ(Math::round(c.in), c.out) << c.in;
	EXPECT_TRUE(std::signbit(Math::round(-0.4)));
}

TEST_F(MathFuncsTest, AbsoluteValuesClearTheSign) {
	EXPECT_EQ(Math::absf(0.1), 0.10000000149011612);
	EXPECT_EQ(Math::absd(-0.1), 0.1);
	EXPECT_FALSE(std::signbit(Math::absf(-0.0f)));
	EXPECT_FALSE(std::signbit(Math::absd(-0.0)));
}

} // namespace
