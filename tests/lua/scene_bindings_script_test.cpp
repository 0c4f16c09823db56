#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// Game scripts build scene trees, override node methods and step a scene
// main loop through the engine program, without a window. Each script
// prints one "ok" or "FAIL" line per check and "done" at its end.

namespace {

class SceneBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ test_data_path("/lua/scene/") + p_name }, tmp.get());
	}
};

TEST_F(SceneBindingsScript, TreesPathsRefusalsAndViews) {
	EngineRun run = run_script("nodes.lua");
	expect_all_ok(run, 34);
	// The refused children, each with the engine's reason.
	expect_reported(run, { "Condition ' !p_child->get_parent().is_null() ' failed. returned: true",
								 "Condition ' p_child==this ' failed.",
								 "Condition ' p_child->get_name().find(\"/\")>=0 ' failed." });
}

TEST_F(SceneBindingsScript, OverridesReachTheEngine) {
	EngineRun run = run_script("overrides.lua");
	expect_all_ok(run, 28);
	expect_reported(run, { "Condition ' !instance ' failed. returned: -1" });
}

TEST_F(SceneBindingsScript, LoopStepsHooksAndSingleton) {
	EngineRun run = run_script("loop_steps.lua");
	expect_all_ok(run, 30);
	expect_reported(run, { "Condition ' singleton && singleton!=this ' failed.", "Condition ' !loop ' failed.",
								 "Condition ' engine_owned_and_lent ' failed." });
}

TEST_F(SceneBindingsScript, CameraControllersKeepTheirRangesAndYieldToScripts) {
	EngineRun run = run_script("camera_controllers.lua");
	expect_all_ok(run, 25);
}

} // namespace
