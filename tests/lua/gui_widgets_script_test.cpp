#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include "test_paths.h"

// Game scripts build forms of buttons, ranges, text fields, lists and
// labels in fixed, grid, scroll and stack containers, react to their
// signals and describe whole forms with load_gui, through the engine
// program without a window. The script prints one "ok" or "FAIL" line per
// check and "done" at its end.

namespace {

class GuiWidgetsScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(GuiWidgetsScript, WidgetsContainersLifetimesAndTheGuiBuilder) {
	EngineRun run = run_engine({ test_data_path("/lua/gui/widgets.lua") }, tmp.get());
	expect_all_ok(run, 81);
	// delete of a range a widget views is refused with a report.
	EXPECT_NE((run.output + run.errors).find("engine_owned_and_lent"), std::string::npos) << run.output;
}

} // namespace
