#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// A game that puts a red sphere into its scene from a script, run by the
// engine program in a window: the pixels of its frames show the mesh node
// drawn, hidden, culled, lit, and drawn by script node classes.

namespace {

class GLSceneMeshesScript : public ::testing::Test {
protected:
	TempDir tmp;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLSceneMeshesScript, TheMainRoadDrawsASphereFromAScript) {
	EngineRun run = run_engine({ test_data_path("/lua/scene/mesh_road.lua") }, tmp.get());
	expect_all_ok(run, 12);
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

} // namespace
