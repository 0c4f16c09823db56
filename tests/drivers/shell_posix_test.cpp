#include "engine_test.h"

#include "drivers/posix/shell_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string std_string(const String &p_text) {
	return p_text.utf8().get_data();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
	std::string name;
	bool had_value;
	std::string old_value;

public:
	ScopedEnv(const char *p_name, const char *p_value) :
			name(p_name) {
		const char *old = getenv(p_name);
		had_value = old != nullptr;
		if (old)
			old_value = old;
		if (p_value)
			setenv(p_name, p_value, 1);
		else
			unsetenv(p_name);
	}
	~ScopedEnv() {
		if (had_value)
			setenv(name.c_str(), old_value.c_str(), 1);
		else
			unsetenv(name.c_str());
	}
};

// A stand-in for xdg-open, first on PATH, that writes its argument count
// and arguments (one per line) to the file named by $FAKE_OPEN_RECORD.
class FakeOpener {
public:
	std::string dir;

	FakeOpener() {
		char templ[] = "/tmp/shell_posix_test_XXXXXX";
		dir = mkdtemp(templ);
		std::string script = dir + "/xdg-open";
		std::ofstream(script) << "#!/bin/sh\n"
								 "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
								 " > \"$FAKE_OPEN_RECORD.part\"\n"
								 "mv \"$FAKE_OPEN_RECORD.part\" \"$FAKE_OPEN_RECORD\"\n";
		chmod(script.c_str(), 0755);
	}
	~FakeOpener() {
		std::string command = "rm -rf '" + dir + "'";
		EXPECT_EQ(system(command.c_str()), 0);
	}

	// The opener runs on its own; wait for the record it leaves.
	static std::vector<std::string> read_record(const std::string &p_path) {
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (access(p_path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		std::vector<std::string> lines;
		std::ifstream in(p_path);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}
};

class ShellPosixTest : public EngineTest {};

TEST_F(ShellPosixTest, BecomesTheSingletonUntilDestroyed) {
	Shell *before = Shell::get_singleton();
	{
		ShellPosix shell;
		EXPECT_EQ(Shell::get_singleton(), &shell);
	}
	EXPECT_EQ(Shell::get_singleton(), before);
}

// The path reaches the opener as its one argument, byte for byte; nothing
// in it is run as a command.
TEST_F(ShellPosixTest, ExecutePassesThePathAsOneArgument) {
	FakeOpener opener;
	std::string marker = opener.dir + "/marker";
	const std::string paths[] = {
		"x; touch " + marker,
		"$(touch " + marker + ")",
		"`touch " + marker + "`",
		"a b | touch " + marker + " && echo",
		"'; touch " + marker + "; '",
		"http://example.com/?a=1&b=2",
		"/tmp/document with spaces.txt",
		"/tmp/\xc3\xbcnic\xc3\xb6" "de.txt",
	};
	std::string path_var = opener.dir + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
	ScopedEnv path_env("PATH", path_var.c_str());
	ShellPosix shell;
	int n = 0;
	for (const std::string &path : paths) {
		std::string record = opener.dir + "/record" + std::to_string(n++);
		ScopedEnv record_env("FAKE_OPEN_RECORD", record.c_str());
		shell.execute(String::from_utf8(path.c_str()));
		std::vector<std::string> expected = { "1", path };
		EXPECT_EQ(FakeOpener::read_record(record), expected);
	}
	EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a path was run as a command";
	expect_no_reports();
}

TEST_F(ShellPosixTest, ClipboardWithoutDisplayStaysInProcess) {
	ScopedEnv no_display("DISPLAY", nullptr);
	ShellPosix shell;
	EXPECT_EQ(std_string(shell.clipget()), "");
	// Characters above 127 are put as "?".
	shell.clipput(String::from_utf8("h\xc3\xa9llo w\xc3\xb6rld"));
	EXPECT_EQ(std_string(shell.clipget()), "h?llo w?rld");
	shell.clipput(String("second"));
	EXPECT_EQ(std_string(shell.clipget()), "second");
	testing::internal::CaptureStdout();
	shell.print_clip();
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "second\n");
	expect_no_reports();
}

// One test for the whole X11 round trip: the selection is shared by every
// client of the display, so separate tests running at once would race.
TEST_F(ShellPosixTest, ClipboardThroughX11Selection) {
	if (!getenv("DISPLAY"))
		GTEST_SKIP() << "no X display";
	// The connection opens on the first clipboard use, not with the shell:
	// one made while no display was named still reaches the selection.
	std::optional<ShellPosix> made_without_display;
	{
		ScopedEnv no_display("DISPLAY", nullptr);
		made_without_display.emplace();
	}
	made_without_display->clipput(String("opened late"));
	ShellPosix first;
	ShellPosix second;
	EXPECT_EQ(std_string(second.clipget()), "opened late");

	first.clipput(String::from_utf8("from first \xc3\xa9"));
	EXPECT_EQ(std_string(first.clipget()), "from first ?");
	// The second reads it from the first through the X server.
	EXPECT_EQ(std_string(second.clipget()), "from first ?");

	// Taking the selection over: the first now reads the second's text.
	second.clipput(String("from second"));
	EXPECT_EQ(std_string(first.clipget()), "from second");
	EXPECT_EQ(std_string(second.clipget()), "from second");
	expect_no_reports();
}

class ShellTest : public EngineTest {};

TEST_F(ShellTest, BaseKeepsNoClipboard) {
	struct OpenOnly : Shell {
		void execute(const String &p_path) override {}
	} shell;
	shell.clipput(String("text"));
	EXPECT_EQ(std_string(shell.clipget()), "");
	shell.print_clip();
	expect_no_reports();
}

TEST_F(ShellTest, SingletonIsNewestLiveShellWhateverTheDeletionOrder) {
	struct OpenOnly : Shell {
		void execute(const String &p_path) override {}
	};
	Shell *before = Shell::get_singleton();
	OpenOnly *first = memnew(OpenOnly);
	OpenOnly *second = memnew(OpenOnly);
	memdelete(first);
	EXPECT_EQ(Shell::get_singleton(), second);
	OpenOnly *third = memnew(OpenOnly);
	memdelete(third);
	EXPECT_EQ(Shell::get_singleton(), second);
	memdelete(second);
	EXPECT_EQ(Shell::get_singleton(), before);
}

} // namespace
