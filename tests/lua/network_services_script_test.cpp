/*
 * Starts the engine program as a separate process on prepared Lua scripts and compares what it
 * prints. Ordinary output is matched exactly after error lines are filtered out, while those
 * errors are looked up as fragments in the unfiltered text. The channel id is passed on the
 * command line, so that engine processes given the same id meet on one channel. The last test runs
 * two engines at once and needs a display.
 */
#include "engine_test.h"
#include "main/engine_run_support.h"
#include "os/file_test_support.h"

#include <thread>
#include <unistd.h>

#include "drivers/sdl_display_test_support.h"
#include "test_paths.h"

// Network peers, the resolver, a script shell and IPC channels as game
// scripts use them, run by the engine program; IPC also between two engine
// processes.

namespace {

const std::string SCRIPTS = test_data_path("/lua/network/");

// A channel id no other run of the suite uses at the same time.
std::string unique_ipc_id(const char *p_name) {
	// Processes alive at the same time have different pids, so parallel runs get different ids.
	return std::string(p_name) + std::to_string(getpid());
}

// The output without the error hook's lines, which carry line numbers.
std::string findings(const std::string &p_output) {
	std::string kept;
	size_t from = 0;
	while (from < p_output.size()) {
		size_t end = p_output.find('\n', from);
		// Moves past the newline so it stays with its line; a last line without one runs to the
		// end of the text. For example, "a\n***ERROR*** x\nb" becomes "a\nb".
		end = end == std::string::npos ? p_output.size() : end + 1;
		std::string line = p_output.substr(from, end - from);
		if (line.compare(0, 11, "***ERROR***") != 0)
			kept += line;
		from = end;
	}
	return kept;
}

// The order of the fragments isn't checked, and a missing one doesn't stop the search for the
// rest.
void expect_fragments(const std::string &p_output, const std::vector<std::string> &p_fragments) {
	for (const std::string &fragment : p_fragments)
		EXPECT_NE(p_output.find(fragment), std::string::npos) << "missing: " << fragment << "\nin:\n"
															  << p_output;
}

class NetworkServicesScript : public EngineTest {
protected:
	TempDir tmp;
};

TEST_F(NetworkServicesScript, PeersResolverScriptShellAndChannels) {
	EngineRun run = run_engine({ SCRIPTS + "os_network_services.lua", unique_ipc_id("services") }, tmp.get());
	EXPECT_EQ(run.status, 0) << run.errors << run.output;
	EXPECT_EQ(findings(run.output),
			"new peer == (0, -1): true\n"
			"hash of the empty peer: 4294967295\n"
			"hash of 127.0.0.1:80: 16777263, lowest byte 47\n"
			"copy == original: true\n"
			"host -1 reads 4294967295, port 8080\n"
			"valid before clear: true\n"
			"after clear: nil\n"
			"localhost: status 2, lowest byte 127\n"
			"blocking: 0 127\n"
			"256 characters: -1\n"
			"poll(32): 3\n"
			"33rd query: -1\n"
			"after deleting both: true\n"
			"script execute got: /tmp/r\xc3\xa9sum\xc3\xa9.txt\n"
			"Shell__clipget: []\n"
			"clipget without override: []\n"
			"start_master(5): 1\n"
			"post on the master: 1 hello 5\n"
			"queue count on a client: -1\n");
	expect_fragments(run.output, {
										 "Condition ' p_name.size() >= HOSTNAME_SIZE_MAX ' failed. returned: RESOLVER_INVALID_ID",
										 "Index p_id out of size (MAX_QUERIES).",
										 "Condition ' id == RESOLVER_INVALID_ID ' failed. returned: id",
										 "Condition ' !master ' failed. returned: -1",
								 });
}

// Each engine gets its own folder because both run at the same time. Without a display the skip in
// SetUp keeps the test body from running.
class GLNetworkServicesScript : public EngineTest {
protected:
	TempDir master_dir;
	TempDir poster_dir;

	void SetUp() override {
		EngineTest::SetUp();
		if (!have_display())
			GTEST_SKIP() << "no X display";
	}
};

TEST_F(GLNetworkServicesScript, MessagePostedByOneEngineReachesTheOthersIpcEvent) {
	std::string id = unique_ipc_id("t1_");
	EngineRun poster;
	// run_engine returns only when its process has ended, so the poster needs a thread to run
	// beside the master. The thread writes `poster` by reference, so the result may be read only
	// after the join.
	std::thread poster_thread([&] { poster = run_engine({ SCRIPTS + "ipc_poster.lua", id }, poster_dir.get()); });
	EngineRun master = run_engine({ SCRIPTS + "ipc_master.lua", id }, master_dir.get());
	poster_thread.join();
	EXPECT_EQ(poster.status, 0) << poster.errors << poster.output;
	EXPECT_EQ(master.status, 0) << master.errors << master.output;
	EXPECT_EQ(findings(poster.output), "connect: 0\nposted: 0\n");
	expect_fragments(master.output, { "master ready\n", "ipc_event: hello 5\n" });
}

} // namespace
