#include "engine_test.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include "test_paths.h"

// Game scripts write and read the byte format, run SQL, keep objects in
// both stores, compute checksums and write configuration files, run by the
// engine program. Each script prints one "ok" or "FAIL" line per check and
// "done" at its end.

namespace {

class StorageBindingsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name) {
		std::string folder = test_data_path("/lua/storage");
		return run_engine({ folder + "/" + p_name, folder, tmp.get() }, tmp.get());
	}

	// What a shell command prints.
	static std::string command_output(const std::string &p_command) {
		std::string output;
		FILE *pipe = popen(p_command.c_str(), "r");
		if (!pipe)
			return output;
		char buffer[256];
		while (size_t read = fread(buffer, 1, sizeof(buffer), pipe))
			output.append(buffer, read);
		pclose(pipe);
		return output;
	}
};

TEST_F(StorageBindingsScript, ByteFormatRoundTripsAndOverrides) {
	EngineRun run = run_script("serializers.lua");
	expect_all_ok(run, 44);
	// Five elements do not fit the one-element buffer; the held file is not
	// deleted.
	expect_reported(run, { "Condition ' count > 1 ' failed. returned: 1", "Condition ' engine_owned_and_lent ' failed." });
}

TEST_F(StorageBindingsScript, SqlAndObjectStoresKeepScriptTextAsData) {
	EngineRun run = run_script("stores.lua");
	expect_all_ok(run, 57);
	expect_reported(run, { "Condition ' engine_owned_and_lent ' failed.", "Method/Function Failed, returning: ERR_UNAVAILABLE" });
	// The SQL text in a path neither ran nor broke the statement.
	std::string rows = command_output("sqlite3 '" + tmp.get() + "/rows.db' 'select path from objects order by path'");
	EXPECT_EQ(rows, "/'); DROP TABLE objects;--\n/o'brien\n");
}

TEST_F(StorageBindingsScript, ChecksumsFilesConfigurationAndPng) {
	EngineRun run = run_script("checksums_and_config.lua");
	expect_all_ok(run, 49);
	expect_reported(run, { "Condition ' !data.has(p_path) ' failed. returned: Variant()",
								 "Condition ' p_str.size() != 32 ' failed.", "Condition ' engine_owned_and_lent ' failed." });
	std::string md5sum = command_output("md5sum '" + tmp.get() + "/compared.txt'");
	EXPECT_NE(run.output.find("md5 " + md5sum.substr(0, 32) + "\n"), std::string::npos) << md5sum << run.output;
}

} // namespace
