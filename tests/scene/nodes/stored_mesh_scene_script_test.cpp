#include "main/game_folder_support.h"

// A game stores a scene of a camera and a red ball in its object store in
// one run, and the next run loads it by path and draws it.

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

} // namespace
