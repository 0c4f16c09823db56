#include "engine_test.h"
#include "game3/level_server_double.h"
#include "lua/level_game_folder.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <fstream>
#include <sstream>
#include <string>
#include "test_paths.h"

// Level scripts through the engine program, without a window: records,
// the theme catalogue, levels, their script classes and renderers, who
// keeps what alive, and the level server client against a double on
// 127.0.0.1. Each script prints one "ok" or "FAIL" line per check and
// "done" at its end.

namespace {

const std::string SCRIPTS = test_data_path("/lua/game/");

class GameBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const std::string &p_name, const std::vector<std::string> &p_args = {}) {
		std::vector<std::string> args = { SCRIPTS + p_name };
		args.insert(args.end(), p_args.begin(), p_args.end());
		return run_engine(args, tmp.get());
	}

	// The bytes of the level the double serves, as a script saves it.
	std::string served_level() {
		std::string path = tmp.get() + "/served.level";
		EngineRun saving = run_script("make_level.lua", { path });
		EXPECT_NE(saving.output.find("saved 0"), std::string::npos) << saving.output;
		std::ifstream file(path, std::ios::binary);
		std::stringstream bytes;
		bytes << file.rdbuf();
		return bytes.str();
	}
};

TEST_F(GameBindingsScript, CellsFloorsItemsAndItemScenes) {
	EngineRun run = run_script("records.lua");
	expect_all_ok(run, 52);
	expect_reported(run, { "Condition ' p_columns > 0xFF ' failed.", "Index p_column out of size (column_count).",
								 "Invalid Type Assignment (safe cast failed)" });
}

TEST_F(GameBindingsScript, CatalogueAndLevels) {
	EngineRun run = run_script("catalogue_map.lua");
	expect_all_ok(run, 69);
	expect_reported(run, { "Index p_theme out of size (last_floor+1).", "Index p_pack out of size (packs.size()).",
								 "Index p_which out of size (packs.size()).", "Invalid Type Assignment (safe cast failed)",
								 "Index p_index out of size (bundles.size()).", "Index p_column out of size (get_column_count()).",
								 "Index p_column out of size (column_count)." });
}

TEST_F(GameBindingsScript, ScriptLevelsAndRenderers) {
	EngineRun run = run_script("wrappers.lua");
	expect_all_ok(run, 22);
	expect_reported(run, { "Condition ' p_render->get_map().is_null() ' failed.", "Condition ' !p_map_data ' failed." });
}

TEST_F(GameBindingsScript, LentRecordsBorrowedCataloguesAndHeldLevels) {
	EngineRun run = run_script("lifetimes.lua");
	expect_all_ok(run, 23);
	expect_reported(run, { "Condition ' engine_owned_and_lent ' failed.", "Index p_index out of size (bundles.size()).",
								 "Index p_row out of size (get_row_count()).", "Index p_column out of size (get_column_count())." });
}

TEST_F(GameBindingsScript, LevelServerAndFilesOnTheDouble) {
	LevelServerDouble server;
	std::string level = served_level();
	server.configure([&](LevelServerDouble::Replies &r) { r.level = level; });
	server.start(3);
	EngineRun run = run_script("server.lua", { std::to_string(server.port()), tmp.get(), std::to_string(level.size()) });
	std::vector<std::string> requests = server.stop();
	expect_all_ok(run, 43);
	expect_reported(run, { "Condition ' p_map.is_null() ' failed. returned: ERR_INVALID_PARAMETER",
								 "Condition ' !has_var(p_name) ' failed. returned: Variant()" });
	ASSERT_EQ(requests.size(), 3u);
	EXPECT_NE(requests[0].find("/get_map.php?mid=7"), std::string::npos) << requests[0];
	EXPECT_NE(requests[1].find("/upload_map.php"), std::string::npos) << requests[1];
	EXPECT_EQ(requests[1], requests[2]);
}

// A level with cells and an item saved and loaded by a fresh catalogue,
// and a level from elsewhere that names a script outside the game.
class GameLevelFileScript : public ::testing::Test {
protected:
	LevelGameFolder folder;
};

TEST_F(GameLevelFileScript, ALevelWithCellsAndAnItemLoadsEqualAndAStrangersScriptStaysOut) {
	// A script beside the game folder that a level may not reach.
	write_text(folder.scratch.get() + "/x.lua", "print('outside script ran')\n");
	EngineRun run = folder.run("level_round_trip.lua");
	EXPECT_EQ(run.status, 0) << run.output << run.errors;
	EXPECT_EQ(only_line_after(run, "saved "), "0");
	std::string built = only_line_after(run, "built ");
	EXPECT_EQ(built.size(), 32u);
	// The load's result, then the digest of what it loaded.
	EXPECT_EQ(lines_with_prefix(run.output, "loaded "), std::vector<std::string>({ "loaded 0", "loaded " + built }));
	// Thirteen cells and the coin, with the pack registered by the load.
	EXPECT_EQ(only_line_after(run, "cells "), "13 items 1 packs 1");
	EXPECT_EQ(only_line_after(run, "name "), "Quarry song drip.xm");
	EXPECT_EQ(only_line_after(run, "resaved "), "0");
	EXPECT_EQ(only_line_after(run, "files "), "true");

	// It loads, named, without the script.
	EXPECT_EQ(lines_with_prefix(run.output, "stranger "),
			std::vector<std::string>({ "stranger 0", "stranger script '' name Stranger" }));
	EXPECT_EQ(run.output.find("outside script ran"), std::string::npos) << run.output;
	std::vector<std::string> reports = error_report_lines(run.output);
	ASSERT_EQ(reports.size(), 1u) << run.output;
	EXPECT_EQ(reports[0].rfind("***ERROR*** game3/map_gameplay.cpp:", 0), 0u) << reports[0];
	EXPECT_NE(reports[0].find("Condition ' !is_allowed_script_path(p_script) ' failed."), std::string::npos) << reports[0];
	EXPECT_NE(run.output.find("\ndone\n"), std::string::npos) << run.output;
}

} // namespace
