#include "engine_test.h"
#include "game3/level_server_double.h"
#include "lua/level_game_folder.h"
#include "main/game_folder_support.h"
#include "os/file_test_support.h"

#include <set>
#include <sstream>
#include <string>

#include "drivers/sdl_display_test_support.h"

// Levels from scripts run by the engine program in a window, in a game
// folder whose object store holds the content pack and the scenes the level
// file names: one built, saved, loaded and shown before a camera, and one
// downloaded by a Lua main loop into the local store and loaded back.

namespace {

using GLGameBindingsScript = GLGameFolderTest;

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
	EngineRun run = run_game({ "game/box_pack.lua", "game/level_view.lua" });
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

// The level the double serves is the one a first run builds, so the
// second run's object store already holds its pack and scenes.
class GLGameLevelDownloadScript : public ::testing::Test {
protected:
	LevelGameFolder folder{ "http_base_path=\"/zv\"\n" };
	LevelServerDouble server;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLGameLevelDownloadScript, ALevelDownloadedByALuaMainLoopIsStoredListedAndLoadedBack) {
	EngineRun building = folder.run("level_round_trip.lua");
	ASSERT_EQ(building.status, 0) << building.output << building.errors;
	std::string cells = only_line_after(building, "built ");
	Bytes level = read_bytes(folder.game + "/built.level");
	ASSERT_FALSE(level.empty());
	server.configure([&](LevelServerDouble::Replies &r) { r.level.assign(level.begin(), level.end()); });
	server.start();

	EngineRun run = folder.run("level_download.lua", "LEVEL_SERVER_PORT = " + std::to_string(server.port()) + "\n");
	std::vector<std::string> requests = server.stop();
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /zv/get_map.php?mid=42 HTTP/1.1");
	EXPECT_EQ(only_line_after(run, "request "), "0");
	EXPECT_EQ(only_line_after(run, "ready ").rfind("true after ", 0), 0u) << run.output;
	EXPECT_EQ(only_line_after(run, "stored "), "0");
	EXPECT_EQ(lines_with_prefix(run.output, "listed "), std::vector<std::string>({ "listed 42 Cave" })) << run.output;
	EXPECT_EQ(only_line_after(run, "reloaded "), "0");
	// The level's own name, and the same cells and item as built.
	EXPECT_EQ(only_line_after(run, "level "), "Quarry cells " + cells);
	EXPECT_FALSE(read_bytes(folder.game + "/local/map_42").empty());
	EXPECT_EQ(error_report_lines(run.output), std::vector<std::string>()) << run.output;
	EXPECT_NE(run.output.find("\ndone\n"), std::string::npos) << run.output;
}

} // namespace
