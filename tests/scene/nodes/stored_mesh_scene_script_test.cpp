#include "main/game_folder_support.h"
#include "main/script_run_checks.h"

// A game stores a scene of a camera and a red ball in its object store in
// one run, and the next run loads it by path and draws it. A stored scene
// is also made again by ID through the "instance_from" creation parameter.

namespace {

class GLStoredMeshSceneScript : public GLGameFolderTest {};

TEST_F(GLStoredMeshSceneScript, ALoadedSceneDrawsItsBallThroughItsCamera) {
	EngineRun saving = run_game({ "scene/red_scene_save.lua" });
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	EXPECT_EQ(saving.output, "save 0\n");
	EngineRun loading = run_game({ "scene/red_scene_load.lua" });
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, "centre 255,0,0\n");
}

TEST_F(GLStoredMeshSceneScript, InstanceFromAStoredIdGivesAScenesInstanceOfIt) {
	EngineRun run = run_game({ "check.lua", "scene/instance_from.lua" });
	expect_all_ok(run, 9);
	expect_reported(run, { "Condition ' ref.is_null() ' failed. returned: IRef<IAPI>()", "Condition ' !instance ' failed. returned: -1" });
}

} // namespace
