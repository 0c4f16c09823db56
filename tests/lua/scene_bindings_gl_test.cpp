#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <string>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// A game written against the scene bindings, run by the engine program in a
// window: its loop's hooks, its script node's frame callbacks and the
// default drawing of its current camera.

namespace {

class GLSceneBindingsScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLSceneBindingsScript, GameLoopRunsTheSceneThroughTheCamera) {
	EngineRun run = run_engine({ test_data_path("/lua/scene/main_run.lua") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_EQ(run.output,
			"init/iteration/finish 1/3/1\n"
			"process calls 3\n"
			"drawn every iteration true\n"
			"pixels 80,80,100,255\n"
			"current camera kept true\n"
			"current camera alone nil\n");
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

} // namespace
