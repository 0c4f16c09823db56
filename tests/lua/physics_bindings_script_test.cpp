#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include "test_paths.h"

// Game scripts simulate physics through the engine program, without a
// window: scenes with floors and falling bodies, worlds they make and query,
// static bodies and script classes overriding their methods. Each script
// prints one "ok" or "FAIL" line per check and "done" at its end.

namespace {

class PhysicsBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ test_data_path("/lua/physics/") + p_name }, tmp.get());
	}
};

TEST_F(PhysicsBindingsScript, BallFallsOntoTheFloorUnlessPausedOrWeightless) {
	EngineRun run = run_script("falling.lua");
	expect_all_ok(run, 8);
}

TEST_F(PhysicsBindingsScript, WorldQueriesHitMaskAndSeparate) {
	EngineRun run = run_script("queries.lua");
	expect_all_ok(run, 14);
	expect_reported(run, { "Condition ' p_volume.is_null() ' failed.", "Condition ' !p_body ' failed." });
}

TEST_F(PhysicsBindingsScript, StaticBodiesAndTheirScriptOverrides) {
	EngineRun run = run_script("bodies.lua");
	expect_all_ok(run, 35);
	expect_reported(run, { "Condition ' volume.is_null() ' failed. returned: Rect3()",
								 "Condition ' !p_body->is_pure_collision() && p_body->get_volume().is_null() ' failed.",
								 "Invalid Type Assignment (safe cast failed)" });
}

TEST_F(PhysicsBindingsScript, NodesOwnTheirBodiesAndWorldsTheirParts) {
	EngineRun run = run_script("lifetimes.lua");
	expect_all_ok(run, 38);
	expect_reported(run, { "Condition ' engine_owned_and_lent ' failed." });
}

} // namespace
