/*
 * Checks the settings store GlobalVars: its defaults, reading and writing of values, translation
 * of path schemes, and configuration files loaded over the defaults. The tests build a GlobalVars
 * on the stack, which is the singleton while it lives. Configuration files are written to the
 * fixture's temporary directory and read back with load_from_file(), so a test can lay one file
 * over another. Failing calls are matched against the reports they leave, while
 * expect_no_reports() closes the tests that must stay quiet.
 */
#include "os/file_test_support.h"
#include "scoped_create_func.h"

#include "types/iapi/global_vars.h"

#include <algorithm>

namespace {

// Reduces a value to its string form so that one comparison serves several types. The type is lost
// on the way and has to be checked on its own.
std::string text(const Variant &p_value) {
	return str(p_value.get_string());
}

class GlobalVarsTest : public FileTest {};

TEST_F(GlobalVarsTest, StartsWithTheDefaults) {
	GlobalVars vars;
	const struct {
		const char *name;
		Variant::Type type;
		Variant value;
	} cases[] = {
		{ "path/resources", Variant::STRING, "." },
		{ "path/textures", Variant::STRING, "textures" },
		{ "path/db", Variant::STRING, "db_sqlite" },
		{ "path/scripts", Variant::STRING, "./scripts" },
		{ "iapi_db_type", Variant::STRING, "sqlite" },
		{ "sqlite_db_file", Variant::STRING, "sqlite.db" },
		{ "http_resource_host", Variant::STRING, "localhost" },
		{ "http_resource_port", Variant::INT, 80 },
		{ "audio/sample_ram", Variant::INT, 33554432 },
		{ "audio/sw_mixing_rate", Variant::INT, 44100 },
		{ "audio/sw_bits", Variant::INT, 16 },
		{ "audio/sw_stereo", Variant::BOOL, true },
		{ "audio/sw_buffer_size", Variant::INT, 1024 },
		{ "audio/sw_gain", Variant::REAL, 0.7 },
		{ "render/render_list_size_kb", Variant::INT, 6144 },
		{ "render/render_list_elements", Variant::INT, 32768 },
	};
	std::vector<std::string> expected_names;
	for (const auto &c : cases) {
		Variant v = vars.get(c.name);
		EXPECT_EQ(v.get_type(), c.type) << c.name;
		EXPECT_EQ(text(v), text(c.value)) << c.name;
		// The string form of a real may be rounded, so the number is compared as well. Exact
		// equality is fine here because both sides come from the same constant.
		if (c.type == Variant::REAL) {
			EXPECT_EQ(v.get_real(), c.value.get_real()) << c.name;
		}
		expected_names.push_back(c.name);
	}

	// Every setting is listed once, typed by its value, with default usage.
	List<IAPI::PropertyInfo> list;
	vars.get_property_list(&list);
	std::vector<std::string> names;
	for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next()) {
		names.push_back(str(E->get().path));
		EXPECT_EQ(E->get().usage_flags, IAPI::PropertyInfo::USAGE_DEFAULT);
		EXPECT_EQ(E->get().type, vars.get(E->get().path).get_type());
	}
	// The order of the list is not part of what is checked, so both sides are sorted. Comparing
	// whole vectors still catches a missing, extra or repeated name.
	std::sort(names.begin(), names.end());
	std::sort(expected_names.begin(), expected_names.end());
	EXPECT_EQ(names, expected_names);
	expect_no_reports();
}

TEST_F(GlobalVarsTest, IdentityAndSingleton) {
	// Another instance may or may not exist at this point, so the end of the test compares with
	// this pointer and not with null.
	GlobalVars *before = GlobalVars::get_singleton();
	{
		GlobalVars outer;
		EXPECT_EQ(GlobalVars::get_singleton(), &outer);
		EXPECT_TRUE(outer.get_type() == "GlobalVars");
		EXPECT_TRUE(outer.is_type("GlobalVars"));
		EXPECT_TRUE(outer.is_type("IAPI"));
		EXPECT_TRUE(outer.is_type("IObj"));
		EXPECT_FALSE(outer.is_type("IAPIData"));
		{
			// Instances nest like scopes: a new one takes over as singleton, and its destruction
			// hands the role back to the one before it.
			GlobalVars inner;
			EXPECT_EQ(GlobalVars::get_singleton(), &inner);
		}
		EXPECT_EQ(GlobalVars::get_singleton(), &outer);
	}
	EXPECT_EQ(GlobalVars::get_singleton(), before);
}

TEST_F(GlobalVarsTest, SetCreatesOrReplacesValueAndType) {
	GlobalVars vars;
	// The default is the text "sqlite". Setting 5 must change the type to INT too, not turn the
	// number into a string.
	vars.set("iapi_db_type", 5);
	EXPECT_EQ(vars.get("iapi_db_type").get_type(), Variant::INT);
	EXPECT_EQ(vars.get("iapi_db_type").get_int(), 5);
	vars.set("new/setting", "x");
	EXPECT_EQ(text(vars.get("new/setting")), "x");
	// An unknown name gives NIL without a report, so callers can probe for a setting.
	EXPECT_EQ(vars.get("missing").get_type(), Variant::NIL);
	expect_no_reports();
}

TEST_F(GlobalVarsTest, TranslatesEverySchemeAnywhereInTheText) {
	GlobalVars vars;
	const struct {
		const char *path;
		const char *translated;
	} cases[] = {
		{ "res://main.lua", "./main.lua" },
		{ "tex://grass.png", "./textures/grass.png" },
		{ "script://ai.lua", "././scripts/ai.lua" },
		{ "db://x", "./db_sqlite/x" },
		{ "res://res://a", "././a" },
		{ "/games/a.png", "/games/a.png" },
		{ "RES://a", "RES://a" },
		{ "", "" },
		{ "a res://b and tex://c", "a ./b and ./textures/c" },
		{ "xdb://y", "x./db_sqlite/y" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(str(vars.translate_path(c.path)), c.translated) << c.path;

	// The settings are read at each call.
	vars.set("path/resources", "/game");
	// A setting that is not a string takes part by its string form, so 7 becomes the directory
	// "/game/7".
	vars.set("path/textures", 7);
	EXPECT_EQ(str(vars.translate_path("tex://a res://b")), "/game/7/a /game/b");
	expect_no_reports();
}

TEST_F(GlobalVarsTest, ConfigurationValuesAreTypedByTheirText) {
	// Quoted text is a STRING, with escaped quotes resolved and outer blanks trimmed. The unquoted
	// words yes, no, true, false and none give a BOOL, text with a dot a REAL, and the rest an
	// INT. So "1.2.3" is a REAL read as 1.23, and both "hello" and an empty value give the INT 0.
	const struct {
		const char *line;
		const char *name;
		Variant::Type type;
		const char *value; // the text form of the expected value
	} cases[] = {
		{ "sw_gain=0.5", "audio/sw_gain", Variant::REAL, "0.5" },
		{ "sw_stereo=no", "audio/sw_stereo", Variant::BOOL, "False" },
		{ "sw_bits=8", "audio/sw_bits", Variant::INT, "8" },
		{ "name=\"My Game\"", "audio/name", Variant::STRING, "My Game" },
		{ "quote=\"say \\\"hi\\\"\"", "audio/quote", Variant::STRING, "say \"hi\"" },
		{ "single='it\\'s'", "audio/single", Variant::STRING, "it's" },
		{ "title=\" x \"", "audio/title", Variant::STRING, "x" },
		{ "mode=none", "audio/mode", Variant::BOOL, "False" },
		{ "flag=yes", "audio/flag", Variant::BOOL, "True" },
		{ "on=true", "audio/on", Variant::BOOL, "True" },
		{ "off=false", "audio/off", Variant::BOOL, "False" },
		{ "ratio=-2.25", "audio/ratio", Variant::REAL, "-2.25" },
		{ "neg=-12", "audio/neg", Variant::INT, "-12" },
		{ "version=1.2.3", "audio/version", Variant::REAL, "1.23" },
		{ "word=hello", "audio/word", Variant::INT, "0" },
		{ "empty=", "audio/empty", Variant::INT, "0" },
	};
	// All lines share one section, whose name goes in front of each key: "sw_bits" becomes
	// "audio/sw_bits".
	std::string content = "[audio]\n";
	for (const auto &c : cases)
		content += std::string(c.line) + "\n";
	write_text(tmp / "game.cfg", content);

	GlobalVars vars;
	ASSERT_EQ(vars.load_from_file(path("game.cfg")), OK);
	for (const auto &c : cases) {
		Variant v = vars.get(c.name);
		EXPECT_EQ(v.get_type(), c.type) << c.line;
		// The expected text is parsed by type, so numbers are compared as numbers and not by the
		// way a Variant prints them.
		if (c.type == Variant::STRING) {
			EXPECT_EQ(text(v), c.value) << c.line;
		} else if (c.type == Variant::BOOL) {
			EXPECT_EQ(v.get_bool(), std::string(c.value) == "True") << c.line;
		} else if (c.type == Variant::INT) {
			EXPECT_EQ(v.get_int(), std::stoi(c.value)) << c.line;
		} else {
			EXPECT_DOUBLE_EQ(v.get_real(), std::stod(c.value)) << c.line;
		}
	}
	expect_no_reports();
}

TEST_F(GlobalVarsTest, GameFileThenOverrideFileWins) {
	// A key above the first section header keeps its bare name, so the first line creates
	// "fullscreen" without a prefix.
	write_text(tmp / "game.cfg",
			"fullscreen=true\n"
			"[path]\n"
			"resources=\"/data/game\"\n"
			"textures=\"tex\"\n"
			"[audio]\n"
			"sw_gain=0.25\n"
			"sw_bits=8\n"
			"[render]\n"
			"render_list_elements=100\n");
	// This file differs in form on purpose: CRLF line ends, a comment after a value, single quotes
	// and no final line end must not leak into the values.
	write_text(tmp / "game_override.cfg",
			"[audio]\r\n"
			"sw_bits=24 ; better\r\n"
			"[path]\r\n"
			"textures='hd'");

	GlobalVars vars;
	ASSERT_EQ(vars.load_from_file(path("game.cfg")), OK);
	// Load order decides: the second file replaces sw_bits (8 becomes 24) and textures, while
	// sw_gain stays 0.25 because only the first file names it.
	ASSERT_EQ(vars.load_from_file(path("game_override.cfg")), OK);

	EXPECT_EQ(vars.get("fullscreen").get_type(), Variant::BOOL);
	EXPECT_TRUE(vars.get("fullscreen").get_bool());
	EXPECT_EQ(text(vars.get("path/resources")), "/data/game");
	EXPECT_EQ(text(vars.get("path/textures")), "hd"); // last line, no line end
	EXPECT_DOUBLE_EQ(vars.get("audio/sw_gain").get_real(), 0.25);
	EXPECT_EQ(vars.get("audio/sw_bits").get_int(), 24);
	EXPECT_EQ(vars.get("render/render_list_elements").get_int(), 100);
	EXPECT_EQ(vars.get("audio/sw_mixing_rate").get_int(), 44100); // untouched default
	EXPECT_EQ(str(vars.translate_path("tex://a.png")), "/data/game/hd/a.png");
	expect_no_reports();
}

TEST_F(GlobalVarsTest, AMissingFileIsReportedAndChangesNothing) {
	GlobalVars vars;
	EXPECT_EQ(vars.load_from_file(path("missing.cfg")), ERR_FILE_CANT_OPEN);
	expect_single_report("fileio/config_file.cpp", "Condition ' err ' failed. returned: err");
	EXPECT_EQ(text(vars.get("path/resources")), ".");
	List<IAPI::PropertyInfo> list;
	vars.get_property_list(&list);
	// These are the 16 defaults listed in StartsWithTheDefaults. A larger number would mean that
	// the failed load had added a setting.
	EXPECT_EQ(list.size(), 16);
}

TEST_F(GlobalVarsTest, LoadingWithoutFileAccessReports) {
	write_text(tmp / "game.cfg", "a=1\n");
	GlobalVars vars;
	// The file exists and is set up before this line, so the load can fail only for want of a
	// function that creates file access.
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	Error err = vars.load_from_file(path("game.cfg"));
	EXPECT_EQ(err, ERR_UNCONFIGURED);
	EXPECT_EQ(reports().at(0).file, "os/file_access.cpp");
	EXPECT_EQ(reports().at(0).message, "Condition ' !create_func ' failed. returned: 0");
	EXPECT_EQ(vars.get("a").get_type(), Variant::NIL);
}

} // namespace
