#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include "test_paths.h"

// Game scripts build, query and write collision volumes through the engine
// program, without a window. Each script prints one "ok" or "FAIL" line per
// check and "done" at its end.

namespace {

class VolumeBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		return run_engine({ test_data_path("/lua/physics/") + p_name }, tmp.get());
	}
};

TEST_F(VolumeBindingsScript, QueriesOnEveryClassMatchTheAnalyticValues) {
	EngineRun run = run_script("volume_queries.lua");
	expect_all_ok(run, 70);
	EXPECT_EQ(run.output.find("***ERROR***"), std::string::npos) << run.output;
}

TEST_F(VolumeBindingsScript, ConstructionRefusalsAndCreationParameters) {
	EngineRun run = run_script("volume_construction.lua");
	expect_all_ok(run, 55);
	expect_reported(run, {
								 "Condition ' p_radius <=0.0 ' failed.",
								 "Condition ' p_face_count<3 ' failed.",
								 "Condition ' !p_list ' failed.",
								 "Condition ' !configured ' failed. returned: AABB()",
								 "Condition ' p_params.get(\"radius\").get_real()<=0.0 ' failed. returned: IRef<IAPI>()",
								 "Condition ' !p_params.has(\"radius\") ' failed. returned: IRef<IAPI>()",
								 "Condition ' !p_params.has(\"height\") ' failed. returned: IRef<IAPI>()",
								 "Condition ' !p_params.has(\"face_count\") ' failed. returned: IRef<IAPI>()",
								 "Condition ' count_beyond_planes_given ' failed.",
						 });
}

TEST_F(VolumeBindingsScript, ScriptVolumesAndOverrides) {
	EngineRun run = run_script("script_volumes.lua");
	expect_all_ok(run, 26);
}

} // namespace
