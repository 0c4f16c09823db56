#ifndef LEVEL_GAME_FOLDER_H
#define LEVEL_GAME_FOLDER_H

// Levels run end to end as a game folder's main.lua: the content pack
// script of the test data, then a level script, with an SQLite object store
// in the folder. What they print is read back line by line.

#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// The lines of p_text that start with p_prefix.
inline std::vector<std::string> lines_with_prefix(const std::string &p_text, const std::string &p_prefix) {
	std::vector<std::string> found;
	std::istringstream lines(p_text);
	for (std::string line; std::getline(lines, line);)
		if (line.rfind(p_prefix, 0) == 0)
			found.push_back(line);
	return found;
}

// The one line of p_run's output that starts with p_prefix, without it.
inline std::string only_line_after(const EngineRun &p_run, const std::string &p_prefix) {
	std::vector<std::string> found = lines_with_prefix(p_run.output, p_prefix);
	EXPECT_EQ(found.size(), 1u) << p_prefix << " in:\n" << p_run.output;
	return found.empty() ? std::string() : found[0].substr(p_prefix.size());
}

// The engine's error reports in p_output, one per line.
inline std::vector<std::string> error_report_lines(const std::string &p_output) {
	return lines_with_prefix(p_output, "***ERROR*** ");
}

// A game folder inside a scratch folder, so that its parent is the test's
// own; game.cfg selects an SQLite object store in it.
class LevelGameFolder {
public:
	TempDir scratch;
	const std::string game = scratch.get() + "/game";

	explicit LevelGameFolder(const std::string &p_extra_config = std::string()) {
		mkdir(game.c_str(), 0700);
		write_text(game + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n" + p_extra_config);
	}

	// Runs main.lua made of p_prelude, the pack script and p_script (a
	// script of the test data's game folder).
	EngineRun run(const std::string &p_script, const std::string &p_prelude = std::string()) {
		write_text(game + "/main.lua", p_prelude + level_script_text("level_pack.lua") + level_script_text(p_script));
		return run_engine({ game }, game);
	}

	static std::string level_script_text(const std::string &p_name) {
		Bytes bytes = read_bytes(test_data_path("/lua/game/") + p_name);
		return std::string(bytes.begin(), bytes.end());
	}
};

#endif
