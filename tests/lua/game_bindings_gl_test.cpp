#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "drivers/sdl_display_test_support.h"

// A level built, saved, loaded and shown from a script run by the engine
// program in a window, in a game folder whose object store holds the
// content pack and the scenes the level file names.

namespace {

class GLGameBindingsScript : public ::testing::Test {
protected:
	TempDir game;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n");
		std::ifstream script(ENGINE_TEST_DATA_DIR "/lua/game/level_view.lua");
		std::stringstream text;
		text << script.rdbuf();
		write_text(game.get() + "/main.lua", text.str());
	}
};

// The lines of p_text without the reports, and the files that reported.
void split_reports(const std::string &p_text, std::string &r_lines, std::set<std::string> &r_reporters) {
	std::istringstream lines(p_text);
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind("***ERROR*** ", 0) == 0)
			r_reporters.insert(line.substr(12, line.find(':') - 12));
		else
			r_lines += line + "\n";
	}
}

TEST_F(GLGameBindingsScript, ALevelSavedLoadedAndShownBeforeACamera) {
	EngineRun run = run_engine({ game.get() }, game.get());
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	std::string lines;
	std::set<std::string> reporters;
	split_reports(run.output, lines, reporters);
	// The game folder has no floor LOD picture for the catalogue to load.
	EXPECT_EQ(reporters, std::set<std::string>({ "fileio/image_loader_png.cpp", "drivers/opengl/texture_gl.cpp" })) << run.output;
	EXPECT_EQ(lines,
			"coin found at 1,2,3\n"
			"saved 0\n"
			"loaded 0\n"
			"cells 101 equal true\n"
			"item at 1,2,3\n"
			"static volume (0,0,0)+(20,6,20)\n"
			"centre unlike the clear colour true\n"
			"done\n");
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
}

} // namespace
