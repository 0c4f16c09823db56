#include "drivers/sdl_display_test_support.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <gtest/gtest.h>
#include "test_paths.h"

// A game script builds an animation, its set and the node playing it through
// the object model alone and plays it in a game-mode scene loop, run by the
// engine program (which registers its creatable types as Main is made, so
// the run needs a display).

namespace {

class GLAnimationScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLAnimationScript, SlidePlaysInTheFrameLoop) {
	EngineRun run = run_engine({ test_data_path("/lua/scene/animation_slide.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.errors;
	// Five steps of 0.1 along (0,0,0) -> (0,2,0) over one second; the value
	// key at 0.25 has fired once. Reports would show in the output too.
	EXPECT_EQ(run.output, "position 0.00000 0.80000 0.00000\n"
						  "process_flags 1\n"
						  "done\n");
}

} // namespace
