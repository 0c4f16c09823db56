#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

// The object model and the value types are the bottom layer: they reach the
// operating system services and the file I/O interfaces (the object model
// serializes through them), never a platform driver, the program, the
// script host, a subsystem built on them, or a concrete store or SQL client.
bool include_breaks_layering(const std::string &p_path) {
	static const std::regex higher(
			"^(drivers|main|lua|scene|render|collision|physics|game3|animation|tools|audio|gui)/");
	static const std::regex concrete_store("^fileio/(iapi_db_(file|sql)|sql_client[a-z_]*)\\.h$");
	return std::regex_search(p_path, higher) || std::regex_search(p_path, concrete_store);
}

// "file: include" for every include of a file under dir that breaks it.
std::vector<std::string> layering_breaks(const fs::path &p_dir) {
	static const std::regex include_line("^\\s*#\\s*include\\s*\"([^\"]+)\"");
	std::vector<std::string> breaks;
	for (const fs::directory_entry &entry : fs::recursive_directory_iterator(p_dir)) {
		if (!entry.is_regular_file())
			continue;
		std::ifstream file(entry.path());
		std::string line;
		std::smatch match;
		while (std::getline(file, line))
			if (std::regex_search(line, match, include_line) && include_breaks_layering(match[1]))
				breaks.push_back(fs::relative(entry.path(), p_dir).string() + ": " + match[1].str());
	}
	return breaks;
}

TEST(Layering, RuleRefusesWhatItShould) {
	for (const char *refused : { "drivers/posix/file_access_posix.h", "main/main_driver.h", "lua/lua_values.h",
				 "scene/nodes/node.h", "gui/base/file_system.h", "fileio/iapi_db_sql.h", "fileio/iapi_db_file.h",
				 "fileio/sql_client_sqlite.h", "fileio/sql_client.h" })
		EXPECT_TRUE(include_breaks_layering(refused)) << refused;
	for (const char *allowed : { "os/memory.h", "types/variant.h", "fileio/serializer.h", "fileio/deserializer.h",
				 "fileio/config_file.h", "fileio/iapi_db.h" })
		EXPECT_FALSE(include_breaks_layering(allowed)) << allowed;
}

TEST(Layering, TypesIncludeNoHigherLayerNorConcreteStore) {
	fs::path types = fs::path(test_data_path()) / ".." / ".." / "engine" / "types";
	ASSERT_TRUE(fs::is_directory(types)) << types;
	std::vector<std::string> breaks = layering_breaks(types);
	std::string list;
	for (const std::string &b : breaks)
		list += "\n  " + b;
	EXPECT_TRUE(breaks.empty()) << "engine/types/ includes above its layer:" << list;
}

} // namespace
