/*
 * Runs read_cmdline_args on a made-up argv and an optional "cmdline" file, and compares the
 * resulting list with the expected one. The file is found through the working directory, so the
 * fixture moves into a temporary directory for each test and back afterwards. needs_cmdline_args
 * looks at argv alone and is tested without the fixture.
 */
#include "engine_test.h"
#include "os/file_test_support.h"

#include "main/cmdline_args.h"

#include <climits>
#include <unistd.h>

namespace {

struct CmdlineCase {
	const char *name;
	// When false no file is written and file_text is unused, which differs from an empty file.
	bool has_file;
	std::string file_text;
	std::vector<std::string> given; // after the program path
	std::vector<std::string> expected; // after the program path
};

// Runs read_cmdline_args in a directory holding the case's "cmdline" file.
class CmdlineArgsTest : public EngineTest {
	char old_dir[PATH_MAX];

protected:
	TempDir dir;

	void SetUp() override {
		EngineTest::SetUp();
		ASSERT_TRUE(getcwd(old_dir, sizeof(old_dir)));
		ASSERT_EQ(chdir(dir.get().c_str()), 0);
	}
	void TearDown() override {
		// The working directory belongs to the whole process, so it is restored for later tests,
		// and before the TempDir member is destroyed.
		ASSERT_EQ(chdir(old_dir), 0);
		EngineTest::TearDown();
	}

	std::vector<std::string> read_args(const std::vector<std::string> &p_given) {
		std::vector<std::string> storage = { "/bin/engine" };
		storage.insert(storage.end(), p_given.begin(), p_given.end());
		std::vector<char *> argv;
		// argv points into storage, so storage must not grow from here on.
		for (std::string &s : storage)
			argv.push_back(&s[0]);
		char **values = argv.data();
		int count = int(argv.size());
		// Both are passed by address: the call may put another array in values, so the results are
		// read through values and count, not argv.
		int result = read_cmdline_args(&values, &count);
		EXPECT_EQ(result, count);
		std::vector<std::string> out(values, values + count);
		EXPECT_EQ(out.at(0), "/bin/engine");
		return std::vector<std::string>(out.begin() + 1, out.end());
	}
};

TEST_F(CmdlineArgsTest, LinesThenTrailingArguments) {
	const std::string long_line = std::string(300, 'x');
	// A line that ends the list ends only the file's part: "\nA\n" with "# z" still gives z. The
	// NUL case passes its length, 5, because a plain literal would stop at the NUL. The
	// 300-character line splits into 255 + 45.
	const CmdlineCase cases[] = {
		{ "no file, no arguments", false, "", {}, {} },
		{ "no file, arguments after #", false, "", { "#", "a", "b" }, { "a", "b" } },
		{ "one line without a line end", true, "game", {}, { "game" } },
		{ "# alone and a game line", true, "game\n", { "#" }, { "game" } },
		{ "lines, then the arguments after #", true, "game\n", { "#", "x", "y" }, { "game", "x", "y" } },
		{ "an empty line ends the list", true, "a\n\nb\n", {}, { "a" } },
		{ "CR LF line ends", true, "a\r\nb c\r\nlast", {}, { "a", "b c", "last" } },
		{ "an empty CR LF line ends the list", true, "a\r\n\r\nb\r\n", {}, { "a" } },
		{ "only the last CR is removed", true, "a\r\r\n", {}, { "a\r" } },
		{ "a file starting with an empty line", true, "\nA\n", { "#", "z" }, { "z" } },
		{ "a NUL byte at a line start ends the list", true, std::string("a\n\0b\n", 5), {}, { "a" } },
		{ "spaces are kept", true, " a b \n", {}, { " a b " } },
		{ "a long line comes in 255-byte pieces", true, long_line + "\nnext\n", {}, { std::string(255, 'x'), std::string(45, 'x'), "next" } },
	};
	for (const CmdlineCase &c : cases) {
		SCOPED_TRACE(c.name);
		// All cases share one directory, so the previous case's file has to go; failing because
		// there is none is fine.
		unlink("cmdline");
		if (c.has_file)
			write_text(dir / "cmdline", c.file_text);
		EXPECT_EQ(read_args(c.given), c.expected);
	}
	expect_no_reports();
}

// Twenty lines and one trailing argument must all arrive, in order, with the trailing one last.
TEST_F(CmdlineArgsTest, ManyLinesGrowTheList) {
	std::string text;
	std::vector<std::string> expected;
	for (int i = 0; i < 20; i++) {
		text += "arg" + std::to_string(i) + "\n";
		expected.push_back("arg" + std::to_string(i));
	}
	expected.push_back("tail");
	write_text(dir / "cmdline", text);
	EXPECT_EQ(read_args({ "#", "tail" }), expected);
}

// Only the exact string "#" counts as the first argument: "##" and an empty argument are both
// refused.
TEST(CmdlineArgsRule, TakenWithoutArgumentsOrWithHash) {
	struct {
		std::vector<std::string> argv;
		bool expected;
	} cases[] = {
		{ { "engine" }, true },
		{ { "engine", "#" }, true },
		{ { "engine", "#", "more" }, true },
		{ { "engine", "game" }, false },
		{ { "engine", "##" }, false },
		{ { "engine", "" }, false },
	};
	// Not const, because argv needs writable char pointers into the strings.
	for (auto &c : cases) {
		std::vector<char *> argv;
		for (std::string &s : c.argv)
			argv.push_back(&s[0]);
		EXPECT_EQ(needs_cmdline_args(int(argv.size()), argv.data()), c.expected) << ::testing::PrintToString(c.argv);
	}
}

} // namespace
