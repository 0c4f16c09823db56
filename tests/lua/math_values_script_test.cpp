#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include "types/math/math_funcs.h"

#include <string>
#include "test_paths.h"

// A game script computing with the math values, run by the engine program.

namespace {

class MathValuesScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(MathValuesScript, FrustumSplineQuatAndRandom) {
	// The script's first rand is the first value from a fresh seed.
	Uint32 seed = 1234567;
	Uint32 first = Math::rand_from_seed(&seed);
	EngineRun run = run_engine({ test_data_path("/lua/math_values.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.errors;
	EXPECT_EQ(run.output,
			"box in front intersects: true\n"
			"box behind intersects: false\n"
			"spline length: 5\n"
			"spline midpoint: (1.5, 2, 0)\n"
			"slerp from: (0.0000, 0.0000, 0.0000, 1.0000) to: (0.0000, 0.0000, -0.7071, 0.7071)\n"
			"slerp at 0: (0.0000, 0.0000, 0.0000, 1.0000)\n"
			"slerp at 1: (0.0000, 0.0000, -0.7071, 0.7071)\n"
			"first rand: " + std::to_string(first) + "\n");
}

} // namespace
