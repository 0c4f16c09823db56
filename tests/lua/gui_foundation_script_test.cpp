#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>
#include "test_paths.h"

// Game scripts compute with GUI values, call frame, widget and container
// operations and write frames of their own, through the engine program
// without a window. Each script prints one "ok" or "FAIL" line per check
// and "done" at its end.

namespace {

class GuiFoundationScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ test_data_path("/lua/gui/") + p_name }, tmp.get());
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
