#include "drivers/sdl_display_test_support.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <gtest/gtest.h>

// A game stacks three boxes on a floor and saves a box volume and a mesh
// volume in its SQLite object store (selected by its game.cfg); the next run
// loads both with the properties the first one had. Main registers the
// volume types, so the runs need a display.

namespace {

std::string read_script(const std::string &p_name) {
	Bytes bytes = read_bytes(std::string(ENGINE_TEST_DATA_DIR "/lua/physics/") + p_name);
	return std::string(bytes.begin(), bytes.end());
}

class GLStackedBoxesScript : public ::testing::Test {
protected:
	TempDir game;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n");
	}

	EngineRun run_game(const char *p_script) {
		write_text(game.get() + "/main.lua", read_script("describe_volume.lua") + read_script(p_script));
		return run_engine({ game.get() }, game.get());
	}
};

TEST_F(GLStackedBoxesScript, TheStackStandsAndSavedVolumesLoadEqual) {
	EngineRun saving = run_game("stack_save.lua");
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	const std::string head = "top box at 2.50\nsave 0 0\n";
	ASSERT_EQ(saving.output.compare(0, head.size(), head), 0) << saving.output;
	std::string described = saving.output.substr(head.size());
	// The box constructor bounds y by the vector's x and x by its y.
	EXPECT_NE(described.find("box verts/7 = -1, -0.5, -2\n"), std::string::npos) << described;
	EXPECT_NE(described.find("ramp triangles = (0, 0, 0, 2, 0, 0, 0, 1, 2, 2, 0, 0, 2, 1, 2, 0, 1, 2)\n"), std::string::npos)
			<< described;

	EngineRun loading = run_game("stack_load.lua");
	EXPECT_EQ(loading.status, 0) << loading.errors;
	EXPECT_EQ(loading.output, described);
}

} // namespace
