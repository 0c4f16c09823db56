#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>

// Game scripts compute with GUI values, call frame, widget and container
// operations and write frames of their own, through the engine program
// without a window. Each script prints one "ok" or "FAIL" line per check
// and "done" at its end.

namespace {

class GuiFoundationScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ std::string(ENGINE_TEST_DATA_DIR "/lua/gui/") + p_name }, tmp.get());
	}

	void expect_all_ok(const EngineRun &p_run, int p_checks) {
		EXPECT_EQ(p_run.status, 0) << p_run.errors;
		std::istringstream lines(p_run.output);
		int ok = 0;
		for (std::string line; std::getline(lines, line);) {
			EXPECT_NE(line.rfind("FAIL", 0), 0u) << line;
			ok += line.rfind("ok ", 0) == 0;
		}
		EXPECT_EQ(ok, p_checks) << p_run.output;
		EXPECT_NE(p_run.output.find("\ndone\n"), std::string::npos) << p_run.output;
		EXPECT_EQ(p_run.output.find("stack traceback"), std::string::npos) << p_run.output;
	}
};

TEST_F(GuiFoundationScript, PointsRectanglesColoursAndStyleBoxes) {
	EngineRun run = run_script("values.lua");
	expect_all_ok(run, 75);
	// __print_error reports through the GUI's report; nil texts are empty.
	EXPECT_NE(run.output.find("GUI: script.lua:12 - a script's report"), std::string::npos) << run.output;
	EXPECT_NE(run.output.find("GUI: :3 - \n"), std::string::npos) << run.output;
}

TEST_F(GuiFoundationScript, FramesWidgetsContainersAndScriptFrames) {
	EngineRun run = run_script("frames.lua");
	expect_all_ok(run, 43);
}

} // namespace
