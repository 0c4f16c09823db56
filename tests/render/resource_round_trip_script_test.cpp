#include "drivers/sdl_display_test_support.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <gtest/gtest.h>

// A game saves a PNG texture, a material and a mesh in its SQLite object
// store (selected by its game.cfg) in one run; the next run loads them by
// path and prints them as the first printed what it saved.

namespace {

std::string read_script(const std::string &p_name) {
	Bytes bytes = read_bytes(std::string(ENGINE_TEST_DATA_DIR "/lua/render/") + p_name);
	return std::string(bytes.begin(), bytes.end());
}

class GLResourceRoundTripScript : public ::testing::Test {
protected:
	TempDir game;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n");
	}

	EngineRun run_game(const char *p_script) {
		write_text(game.get() + "/main.lua", read_script("describe_resources.lua") + read_script(p_script));
		return run_engine({ game.get() }, game.get());
	}
};

TEST_F(GLResourceRoundTripScript, ResourcesSavedInOneRunLoadEqualInTheNext) {
	EngineRun saving = run_game("resources_save.lua");
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	const std::string described = "texture checker.png 4x2 flags 22\n"
								  "material 10,20,30,255 shaded false texture checker.png\n"
								  "mesh surfaces 1, vertices 204, material blue 30\n";
	EXPECT_EQ(saving.output, "load 0\n" + described + "save 0 0 0\n");

	EngineRun loading = run_game("resources_load.lua");
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, described);
}

} // namespace
