#include "drivers/sdl_display_test_support.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <gtest/gtest.h>

// A game stores a scene of a camera and a red ball in its SQLite object
// store (selected by its game.cfg) in one run, and the next run loads it by
// path and draws it.

namespace {

class GLStoredMeshSceneScript : public ::testing::Test {
protected:
	TempDir game;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"scenes.db\"\n");
	}

	EngineRun run_game(const char *p_script) {
		Bytes script = read_bytes(std::string(ENGINE_TEST_DATA_DIR "/lua/scene/") + p_script);
		write_bytes(game.get() + "/main.lua", script);
		return run_engine({ game.get() }, game.get());
	}
};

TEST_F(GLStoredMeshSceneScript, ALoadedSceneDrawsItsBallThroughItsCamera) {
	EngineRun saving = run_game("red_scene_save.lua");
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	EXPECT_EQ(saving.output, "save 0\n");
	EngineRun loading = run_game("red_scene_load.lua");
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, "centre 255,0,0\n");
}

} // namespace
