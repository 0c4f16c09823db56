#include "engine_test.h"
#include "os/file_test_support.h"
#include "main/engine_run_support.h"

#include "os/file_access.h"

#include <dirent.h>

#include <fstream>
#include <regex>
#include "test_paths.h"

// The engine program itself, run on small games and scripts: what it prints
// on standard output and its exit status. Lua-level behaviour (the class and
// globals libraries, require) is tested here, through the real start-up.

namespace {

const std::string DATA_DIR = test_data_path("/engine");

struct GameFile {
	std::string path; // below the temporary directory
	std::string text;
	bool scrambled;
};

struct EngineCase {
	const char *name;
	std::vector<std::string> args; // after the program path; {data} and {tmp} are replaced
	std::vector<GameFile> files; // written before the run; "cmdline" is read from {tmp}
	int status;
	std::string expected; // the whole output, or with a file name, that file's text
	std::vector<std::string> fragments = {}; // when set: lines the output must contain instead
};

// Failures name the case, not its bytes.
void PrintTo(const EngineCase &p_case, std::ostream *r_out) {
	*r_out << p_case.name;
}

std::string replace_all(std::string p_text, const std::string &p_key, const std::string &p_value) {
	for (size_t at = p_text.find(p_key); at != std::string::npos; at = p_text.find(p_key, at + p_value.size()))
		p_text.replace(at, p_key.size(), p_value);
	return p_text;
}

// Report lines name their source line; tests leave the numbers out.
std::string without_line_numbers(const std::string &p_output) {
	static const std::regex report_line(R"((\*\*\*ERROR\*\*\* [^ :]+):[0-9]+ - )");
	return std::regex_replace(p_output, report_line, "$1 - ");
}

std::string read_text(const std::string &p_path) {
	Bytes bytes = read_bytes(p_path);
	return std::string(bytes.begin(), bytes.end());
}

class EngineBinaryTest : public ::testing::TestWithParam<EngineCase> {
protected:
	TempDir tmp;

	std::string fill(const std::string &p_text) const {
		return replace_all(replace_all(p_text, "{data}", DATA_DIR), "{tmp}", tmp.get());
	}

	void write_file(const GameFile &p_file) const {
		std::string path = tmp / p_file.path;
		for (size_t at = path.find('/', tmp.get().size() + 1); at != std::string::npos; at = path.find('/', at + 1))
			mkdir(path.substr(0, at).c_str(), 0700);
		if (path.back() == '/')
			return; // a folder only
		Bytes bytes;
		std::string text = fill(p_file.text);
		for (size_t i = 0; i < text.size(); i++)
			bytes.push_back(p_file.scrambled ? FileAccess::unencrypt(Uint8(text[i]), int(i)) : Uint8(text[i]));
		write_bytes(path, bytes);
	}
};

TEST_P(EngineBinaryTest, Output) {
	const EngineCase &c = GetParam();
	for (const GameFile &file : c.files)
		write_file(file);
	std::vector<std::string> args;
	for (const std::string &a : c.args)
		args.push_back(fill(a));

	EngineRun run = run_engine(args, tmp.get());
	std::string output = without_line_numbers(run.output);
	EXPECT_EQ(run.status, c.status) << output;
	// Reports go to standard output; nothing the engine reports may hide
	// on standard error.
	EXPECT_EQ(run.errors.find("***ERROR***"), std::string::npos) << run.errors;
	if (!c.fragments.empty()) {
		for (const std::string &fragment : c.fragments)
			EXPECT_NE(output.find(fill(fragment)), std::string::npos) << "missing: " << fill(fragment) << "\nin:\n"
																	  << output;
		return;
	}
	std::string expected = c.expected;
	if (expected.rfind("file:", 0) == 0)
		expected = read_text(DATA_DIR + "/" + expected.substr(5));
	EXPECT_EQ(output, fill(expected));
}

const std::string GAME_TRANSCRIPT =
		"module runs\n"
		"module says hello\n"
		"same table from res:// true\n";

// A game folder whose configuration names a local object database in
// {tmp}/db.
const std::string LOCAL_DB_CFG = "iapi_db_type=\"local\"\nlocal_db_path=\"db\"\n";

const EngineCase CASES[] = {
	{ "NoArgumentsAndNoCmdlineFile", {}, {}, 1, "" },
	{ "CmdlineWithAnEmptyFirstLine", {}, { { "cmdline", "\n{data}/game\n", false } }, 1, "" },
	{ "GameFolder", { "{data}/game" }, {}, 0,
			"main.lua of the game, first argument {data}/game\n" + GAME_TRANSCRIPT },
	{ "GameFolderFromCmdlineAfterHash", { "#", "x", "y" }, { { "cmdline", "{data}/game\r\nfrom-file\r\n", false } }, 0,
			"main.lua of the game, first argument {data}/game\n" + GAME_TRANSCRIPT +
					"extra argument from-file\nextra argument x\nextra argument y\n" },
	{ "GameFolderFromCmdlineAlone", {}, { { "cmdline", "{data}/game\n", false } }, 0,
			"main.lua of the game, first argument {data}/game\n" + GAME_TRANSCRIPT },
	{ "ScriptPathAndArgTable", { "{data}/scripts/args.lua", "a", "b" }, {}, 0,
			std::string() +
					"program path ends with engine: true\n"
					"arg[0] = {data}/scripts/args.lua\n"
					"arg[1] = a\n"
					"arg[2] = b\n"
					"#arg = 2\n" },
	// The chunk name is the path, shortened by Lua when it is long.
	{ "ScriptThatDoesNotCompile", { "{data}/scripts/syntax_error.lua" }, {}, 1, "",
			{ "***ERROR*** lua/lua_manager.cpp - error loading: [string \"", "\"]:2: '<name>' expected near '='\n"
																			  "file {data}/scripts/syntax_error.lua not found\n" } },
	{ "ScriptThatIsMissing", { "{tmp}/none.lua" }, {}, 1,
			std::string() +
					"***ERROR*** lua/lua_manager.cpp - Unable to open file {tmp}/none.lua\n"
					"file {tmp}/none.lua not found\n" },
	{ "ScriptThatRaisesAtTheTopLevel", { "{data}/scripts/runtime_error.lua" }, {}, 1, "",
			{ "before the error\n[string ", "]:3: raised at the top level\nstack traceback:\n", "in function 'fail'\n" } },
	{ "ScriptNamedWithoutLuaIsTheGameFolder", { "{tmp}/game.lua.d" },
			{ { "game.lua.d/main.lua", "print('main.lua, not the folder name')", false },
					{ "game.lua.d/game.cfg", LOCAL_DB_CFG, false }, { "game.lua.d/db/", "", false } },
			0, "main.lua, not the folder name\n" },
	{ "ScrambledScript", { "{tmp}" },
			{ { "main.lua", "print(require('data/boot'))", false },
					{ "data/boot", "return 'descrambled ' .. 'text'", true },
					{ "game.cfg", LOCAL_DB_CFG, false }, { "game_override.cfg", "", false }, { "db/", "", false } },
			0, "descrambled text\n" },
	{ "LoadModeNamesAreExact", { "{tmp}" },
			{ { "main.lua", "print('from a file')", false },
					{ "game.cfg", "script_load_mode=\"Database\"\n" + LOCAL_DB_CFG, false },
					{ "game_override.cfg", "", false }, { "db/", "", false } },
			0, "from a file\n" },
	// A game folder with nothing but its script: no configuration file is
	// required, and the start-up reports nothing.
	{ "GameFolderWithoutConfiguration", { "{tmp}/game" }, { { "game/main.lua", "print('hello')", false } }, 0,
			"hello\n" },
	{ "GameThatDoesNotCompile", { "{tmp}/game" }, { { "game/main.lua", "print('x'\n", false } }, 1,
			"***ERROR*** lua/lua_manager.cpp - error loading: [string \"res://main.lua\"]:2: ')' expected (to close '(' at line 1) near '<eof>'\n"
			"file res://main.lua not found\n" },
	{ "GameThatRaisesAtTheTopLevel", { "{tmp}/game" }, { { "game/main.lua", "error('kaboom')", false } }, 1, "",
			{ "[string \"res://main.lua\"]:1: kaboom\nstack traceback:\n", "[C]: in function 'error'\n" } },
	{ "ScriptThatExitsWithItsOwnStatus", { "{tmp}/exits.lua" }, { { "exits.lua", "print('leaving')\nos.exit(3)", false } },
			3, "leaving\n" },
	{ "ScriptThatReturnsATable", { "{tmp}/returns.lua" }, { { "returns.lua", "return { done = true }", false } }, 0, "" },
	{ "GlobalsLibrary", { "{data}/globals" }, {}, 0, "file:globals/expected.txt" },
	{ "ClassLibrary", { "{data}/scripts/classes.lua" }, {}, 0, "file:scripts/classes.expected" },
};

INSTANTIATE_TEST_SUITE_P(Engine, EngineBinaryTest, ::testing::ValuesIn(CASES),
		[](const ::testing::TestParamInfo<EngineCase> &p_info) { return std::string(p_info.param.name); });

// The names in a folder, "." and ".." left out.
std::vector<std::string> folder_entries(const std::string &p_path) {
	std::vector<std::string> names;
	DIR *dir = opendir(p_path.c_str());
	if (!dir)
		return names;
	while (dirent *entry = readdir(dir))
		if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
			names.push_back(entry->d_name);
	closedir(dir);
	return names;
}

// The object database (SQLite by default, below res://, which is the working
// directory for a script path) is created by the first save, not at start.
TEST(EngineBinaryFolder, AScriptThatSavesNothingLeavesItsFolderEmpty) {
	TempDir scripts, work;
	std::string script = scripts / "main.lua";
	std::ofstream(script) << "print('nothing saved')\n";
	EngineRun run = run_engine({ script }, work.get());
	EXPECT_EQ(run.status, 0) << run.output;
	EXPECT_EQ(run.output, "nothing saved\n");
	EXPECT_EQ(folder_entries(work.get()), std::vector<std::string>());
}

} // namespace
