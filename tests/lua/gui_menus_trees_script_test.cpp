#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include "test_paths.h"

// Composite boxes, tabs, icons, separators and trees from a game script run
// by the engine program without a window (boxes_tabs_trees.lua prints one
// "ok" or "FAIL" line per check and "done" at its end).

namespace {

class GuiMenusTreesScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(GuiMenusTreesScript, BoxesTabsAndTreesKeepTheirRulesAndLifetimes) {
	EngineRun run = run_engine({ test_data_path("/lua/gui/boxes_tabs_trees.lua") }, tmp.get());
	expect_all_ok(run, 65);
	// An index outside the tabs is reported by the toolkit, not raised.
	expect_reported(run, { "INVALID TAB" });
}

} // namespace
