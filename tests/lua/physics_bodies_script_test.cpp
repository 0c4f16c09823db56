#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <string>
#include "test_paths.h"

// Game scripts with rigid and character bodies, worlds and broad phases they
// override, and the gameplay helpers, run through the engine program without
// a window. Each script prints one "ok" or "FAIL" line per check and "done"
// at its end.

namespace {

class PhysicsBodiesScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const std::string &p_name) {
		return run_engine({ test_data_path("/lua/physics/") + p_name }, tmp.get());
	}
};

// A game directory: the engine runs its main.lua. The floor is a plane, as
// games build it; a plane answers no segment query, so the helpers' probes
// find a slab whose top is that plane.
TEST_F(PhysicsBodiesScript, BallsHoverersWalkersAndFloorProbesInTheLoopsWorld) {
	EngineRun run = run_script("bodies_game");
	expect_all_ok(run, 8);
}

TEST_F(PhysicsBodiesScript, RigidAndCharacterBodiesAndTheirOverrides) {
	EngineRun run = run_script("rigid_and_character.lua");
	expect_all_ok(run, 55);
	expect_reported(run, { "Condition ' p_volume.is_null() ' failed.",
								 "Condition ' !p_body->is_pure_collision() && p_body->get_volume().is_null() ' failed." });
}

TEST_F(PhysicsBodiesScript, ScriptWorldsBroadPhasesAndContactRecords) {
	EngineRun run = run_script("lua_worlds.lua");
	expect_all_ok(run, 24);
	expect_reported(run, { "Condition ' !p_body ' failed.", "Condition ' engine_owned_and_lent ' failed." });
}

TEST_F(PhysicsBodiesScript, GameplayHelpers) {
	EngineRun run = run_script("helpers.lua");
	expect_all_ok(run, 47);
	expect_reported(run, { "Condition ' p_width < 1 || p_height < 1 || p_width > Image::MAX_WIDTH || p_height > Image::MAX_HEIGHT ' failed.",
								 "Condition ' !mixer.begun ' failed.", "Condition ' !mixer.begun ' failed. returned: IRef<Texture>()",
								 "Condition ' !p_painter ' failed." });
}

TEST_F(PhysicsBodiesScript, WorldsKeepTheirBodiesAndViewsDieWithTheirOwners) {
	EngineRun run = run_script("body_lifetimes.lua");
	expect_all_ok(run, 8);
	expect_reported(run, { "Condition ' engine_owned_and_lent ' failed." });
}

} // namespace
