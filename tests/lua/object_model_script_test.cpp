#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// Scripts use engine objects, the object store, persistence, settings and
// script resources through the engine program, in a game folder whose
// game.cfg selects an SQLite store there. The check scripts print one "ok"
// or "FAIL" line per check and "done" at their end.

namespace {

const std::string SCRIPTS = test_data_path("/lua/objects/");

std::string read_script(const std::string &p_name) {
	std::ifstream file(SCRIPTS + p_name);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

// The lines of p_text that start with p_prefix.
std::vector<std::string> lines_starting(const std::string &p_text, const std::string &p_prefix) {
	std::vector<std::string> found;
	std::istringstream lines(p_text);
	for (std::string line; std::getline(lines, line);) {
		if (line.rfind(p_prefix, 0) == 0)
			found.push_back(line);
	}
	return found;
}

class ObjectModelScript : public EngineTest {
protected:
	TempDir game;

	void SetUp() override {
		EngineTest::SetUp();
		write_text(game.get() + "/game.cfg", "iapi_db_type=\"sqlite\"\nsqlite_db_file=\"objects.db\"\n");
	}

	// Runs the game folder with main.lua made of the scripts given.
	EngineRun run_game(const std::vector<std::string> &p_scripts) {
		std::string main;
		for (const std::string &name : p_scripts)
			main += read_script(name) + "\n";
		write_text(game.get() + "/main.lua", main);
		return run_engine({ game.get() }, game.get());
	}
};

TEST_F(ObjectModelScript, ALuaTypeSavedInOneRunLoadsInTheNext) {
	EngineRun saving = run_game({ "thing.lua", "save_run.lua" });
	ASSERT_EQ(saving.status, 0) << saving.output << saving.errors;
	EXPECT_EQ(lines_starting(saving.output, "save "), std::vector<std::string>({ "save 0" }));
	EXPECT_EQ(lines_starting(saving.output, "listed "), std::vector<std::string>({ "listed /levels/a Thing" }));

	EngineRun loading = run_game({ "thing.lua", "load_run.lua" });
	ASSERT_EQ(loading.status, 0) << loading.output << loading.errors;
	EXPECT_EQ(lines_starting(loading.output, "loaded "), std::vector<std::string>({ "loaded Lua__IAPI Thing" }));
	std::vector<std::string> saved = lines_starting(saving.output, "prop ");
	EXPECT_EQ(saved.size(), 4u) << saving.output;
	EXPECT_EQ(lines_starting(loading.output, "prop "), saved) << loading.output;
}

TEST_F(ObjectModelScript, WrappersIAPICallsSettingsAndScripts) {
	write_text(game.get() + "/module_value.lua", read_script("module_value.lua"));
	write_text(game.get() + "/module_nil.lua", read_script("module_nil.lua"));
	EngineRun run = run_game({ "wrappers.lua" });
	expect_all_ok(run, 32);
	expect_reported(run, { "Condition ' !dynamic_cast<const IAPI *>(p_object) ' failed. returned: true",
								 "Condition ' (lua_type(lua_state, (-1)) == 0) ' failed. returned: ERR_BUG" });
}

TEST_F(ObjectModelScript, StoresPersistenceAndLifetimes) {
	EngineRun run = run_game({ "thing.lua", "store.lua" });
	expect_all_ok(run, 26);
	expect_reported(run, { "Condition ' singleton && singleton!=this ' failed.",
								 "Condition ' IAPI_Persist::singleton && IAPI_Persist::singleton!=this ' failed.",
								 "Condition ' engine_owned_and_lent ' failed.",
								 "Condition ' !type_info_table.has(p_type) ' failed. returned: IAPIRef()" });
}

} // namespace
