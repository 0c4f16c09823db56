#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <sstream>
#include <string>
#include <vector>

// Game scripts simulate physics through the engine program, without a
// window: scenes with floors and falling bodies, worlds they make and query,
// static bodies and script classes overriding their methods. Each script
// prints one "ok" or "FAIL" line per check and "done" at its end.

namespace {

class PhysicsBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ std::string(ENGINE_TEST_DATA_DIR "/lua/physics/") + p_name }, tmp.get());
	}

	// Every line is an "ok", none a failure, and the script got to its end.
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

	void expect_reported(const EngineRun &p_run, const std::vector<std::string> &p_reports) {
		for (const std::string &report : p_reports)
			EXPECT_NE(p_run.output.find(report), std::string::npos) << "not reported: " << report << "\nin:\n"
																	  << p_run.output;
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
