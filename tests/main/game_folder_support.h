#ifndef GAME_FOLDER_SUPPORT_H
#define GAME_FOLDER_SUPPORT_H

#include "drivers/sdl_display_test_support.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "test_paths.h"

// A game folder whose game.cfg selects an SQLite object store in it, run by
// the engine program. Main registers the engine's creatable types, and the
// games these tests run make one, so they need a display.
class GLGameFolderTest : public ::testing::Test {
protected:
	TempDir game;

	void SetUp() override {
		if (!have_display())
			GTEST_SKIP() << "no X display";
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n");
	}

	// Runs the folder with a main.lua made of the scripts given (paths
	// below the test data's lua folder), one after the other.
	EngineRun run_game(const std::vector<std::string> &p_scripts) {
		std::string main;
		for (const std::string &name : p_scripts) {
			Bytes bytes = read_bytes(test_data_path("/lua/") + name);
			main.append(bytes.begin(), bytes.end());
		}
		write_text(game.get() + "/main.lua", main);
		return run_engine({ game.get() }, game.get());
	}
};

#endif
