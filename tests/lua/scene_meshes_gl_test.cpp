#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>

#include "drivers/sdl_display_test_support.h"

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
	EngineRun run = run_engine({ ENGINE_TEST_DATA_DIR "/lua/scene/mesh_road.lua" }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	std::istringstream lines(run.output);
	int ok = 0;
	for (std::string line; std::getline(lines, line);) {
		EXPECT_NE(line.rfind("FAIL", 0), 0u) << line;
		ok += line.rfind("ok ", 0) == 0;
	}
	EXPECT_EQ(ok, 9) << run.output;
	EXPECT_NE(run.output.find("\ndone\n"), std::string::npos) << run.output;
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

} // namespace
