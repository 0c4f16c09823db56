/*
 * Runs the POSIX directory class against a real temporary tree and checks both its answers and the
 * state left on disk. Each test gets a new object in da, which keeps a current directory of its
 * own, starting at that of the process. change_dir, make_dir and list_dir_begin return true on
 * failure, hence the EXPECT_FALSE around calls that succeed, while rename, remove and copy return
 * an error code. A listing runs from list_dir_begin through get_next until an empty name, or is
 * cut short by list_dir_end.
 */
#include "os/file_test_support.h"
#include "scoped_create_func.h"

#include "os/memory.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>

namespace {

std::string process_cwd() {
	char buf[PATH_MAX];
	return getcwd(buf, sizeof(buf)) ? buf : "";
}

class DirAccessPosixTest : public FileTest {
protected:
	DirAccess *da = nullptr;

	void SetUp() override {
		FileTest::SetUp();
		da = DirAccess::create();
		// gtest still calls TearDown when this assertion stops SetUp, which is why TearDown tests
		// da for null.
		ASSERT_TRUE(da);
	}
	void TearDown() override {
		if (da)
			memdelete(da);
		FileTest::TearDown();
	}

	// Creates one level only, so parents have to be made first. A failed assertion leaves this
	// helper but not the calling test.
	void make(const std::string &p_dir) { ASSERT_EQ(mkdir((tmp / p_dir).c_str(), 0755), 0) << p_dir; }

	// The whole listing of the current directory, "name/" for directories.
	std::vector<std::string> listing() {
		std::vector<std::string> out;
		EXPECT_FALSE(da->list_dir_begin());
		// The bound ends the loop if get_next never answers with an empty name.
		for (int guard = 0; guard < 1000; guard++) {
			bool is_dir = false;
			String name = da->get_next(&is_dir);
			if (name.empty())
				break;
			out.push_back(str(name) + (is_dir ? "/" : ""));
		}
		return out;
	}
};

TEST_F(DirAccessPosixTest, CreateWithoutARegisteredFunctionReportsAndAnswersNull) {
	// da was already made in SetUp, so the null function affects only the create call below.
	ScopedCreateFunc<DirAccess> no_dirs(nullptr);
	EXPECT_EQ(DirAccess::create(), nullptr);
	expect_single_report("os/dir_access.cpp", "Condition ' !create_func ' failed. returned: 0");
}

TEST_F(DirAccessPosixTest, StartsInTheProcessWorkingDirectory) {
	EXPECT_EQ(str(da->get_current_dir()), process_cwd());
	EXPECT_EQ(da->get_current_dir().c_str()[0], '/');
}

TEST_F(DirAccessPosixTest, ChangeDirMovesOnlyThisObject) {
	const std::string cwd = process_cwd();
	make("a");
	make("a/b");
	DirAccess *other = DirAccess::create();

	EXPECT_FALSE(da->change_dir(path("a")));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a");
	EXPECT_FALSE(da->change_dir("b")); // relative to this object's directory
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a/b");
	EXPECT_FALSE(da->change_dir(".."));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a");

	// A failed change, whether to a missing path or to a plain file, leaves the current directory
	// as it was.
	EXPECT_TRUE(da->change_dir("missing"));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a");
	write_bytes(tmp / "a/file", { 1 });
	EXPECT_TRUE(da->change_dir("file"));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a");

	// The current directory lives in the object: neither the process nor a second object has
	// moved, though da has changed directory several times.
	EXPECT_EQ(process_cwd(), cwd);
	EXPECT_EQ(str(other->get_current_dir()), cwd);
	memdelete(other);
	expect_no_reports();
}

TEST_F(DirAccessPosixTest, ChangeDirTakesEitherSeparator) {
	make("a");
	make("a/b");
	make("a/b/c");
	ASSERT_FALSE(da->change_dir(path("")));
	EXPECT_FALSE(da->change_dir("a/b/c"));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a/b/c");
	// From a/b/c, two steps up reach a, and b below it gives a/b.
	EXPECT_FALSE(da->change_dir("..\\..\\b"));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a/b");
	EXPECT_FALSE(da->change_dir("/"));
	EXPECT_EQ(str(da->get_current_dir()), "/");
	// Without its leading slash the temporary path is relative, and it resolves because the
	// current directory is now the root.
	EXPECT_FALSE(da->change_dir(String::from_utf8((tmp.get().substr(1) + "\\a").c_str())));
	EXPECT_EQ(str(da->get_current_dir()), tmp / "a");
}

TEST_F(DirAccessPosixTest, AnEmptyDirectoryListsItsDotsThenEnds) {
	make("empty");
	ASSERT_FALSE(da->change_dir(path("empty")));
	EXPECT_EQ(listing(), (std::vector<std::string>{ "./", "../" }));
	// The listing closed itself: further calls answer nothing.
	EXPECT_TRUE(da->get_next().empty());
	expect_no_reports();
}

TEST_F(DirAccessPosixTest, ListingNamesEveryEntryOnceAndTellsDirectories) {
	make("d");
	make("d/sub");
	write_bytes(tmp / "d/file.txt", { 1 });
	write_bytes(tmp / "d/\xC3\xA9", {});
	// A link to a directory has to be listed as a directory, which needs the target's type and not
	// the link's own.
	symlink((tmp / "d/sub").c_str(), (tmp / "d/link").c_str());
	ASSERT_FALSE(da->change_dir(path("d")));

	std::vector<std::string> names = listing();
	ASSERT_GE(names.size(), 2u);
	EXPECT_EQ(names[0], "./");
	EXPECT_EQ(names[1], "../");
	// The file system gives entries in no fixed order, so the rest is sorted. The comparison
	// treats bytes as unsigned, which puts the UTF-8 name after the ASCII ones.
	std::sort(names.begin() + 2, names.end());
	EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
			(std::vector<std::string>{ "file.txt", "link/", "sub/", "\xC3\xA9" }));
}

TEST_F(DirAccessPosixTest, ListingIsOfTheDirectoryCurrentWhenItBegan) {
	make("one");
	make("two");
	write_bytes(tmp / "one/x", {});
	ASSERT_FALSE(da->change_dir(path("one")));
	ASSERT_FALSE(da->list_dir_begin());
	// The open listing stays on "one" although the current directory moves to "two".
	ASSERT_FALSE(da->change_dir(path("two")));
	std::vector<std::string> names;
	for (String n = da->get_next(); !n.empty(); n = da->get_next())
		names.push_back(str(n));
	EXPECT_EQ(names, (std::vector<std::string>{ ".", "..", "x" }));
}

TEST_F(DirAccessPosixTest, EndingAListingEarlyAndWithoutOne) {
	EXPECT_TRUE(da->get_next().empty()); // no listing open
	ASSERT_FALSE(da->change_dir(path("")));
	ASSERT_FALSE(da->list_dir_begin());
	EXPECT_EQ(str(da->get_next()), ".");
	da->list_dir_end();
	EXPECT_TRUE(da->get_next().empty());
	// A second end with nothing open must do no harm.
	da->list_dir_end();
	// Restarting begins again from the first entry; an object destroyed
	// with a listing open releases it.
	ASSERT_FALSE(da->list_dir_begin());
	EXPECT_EQ(str(da->get_next()), ".");
}

TEST_F(DirAccessPosixTest, AListingOfAVanishedDirectoryCannotStart) {
	make("gone");
	ASSERT_FALSE(da->change_dir(path("gone")));
	// The object stays in a directory that no longer exists, so beginning a listing fails, and
	// get_next then answers as if none were open.
	rmdir((tmp / "gone").c_str());
	EXPECT_TRUE(da->list_dir_begin());
	EXPECT_TRUE(da->get_next().empty());
}

TEST_F(DirAccessPosixTest, NoDrivesAndNoSpaceFigure) {
	EXPECT_EQ(da->get_drive_count(), 0);
	EXPECT_TRUE(da->get_drive(0).empty());
	EXPECT_TRUE(da->get_drive(-1).empty());
	EXPECT_EQ(da->get_space_left(), -1);
}

TEST_F(DirAccessPosixTest, MakeDirIsRelativeToTheCurrentDirectory) {
	ASSERT_FALSE(da->change_dir(path("")));
	EXPECT_FALSE(da->make_dir("new"));
	// The backslash has to act as a separator; the stat call below would fail if it became part of
	// a name.
	EXPECT_FALSE(da->make_dir("new\\inner"));
	struct stat st;
	ASSERT_EQ(stat((tmp / "new/inner").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// An existing directory counts as a failure, and so does a missing parent, since only the last
	// level is created.
	EXPECT_TRUE(da->make_dir("new"));
	EXPECT_TRUE(da->make_dir("missing/inner"));
	EXPECT_FALSE(da->make_dir(path("abs")));
	EXPECT_TRUE(path_exists(tmp / "abs"));
}

TEST_F(DirAccessPosixTest, FileExistsOnlyForEntriesThatAreNotDirectories) {
	make("dir");
	write_bytes(tmp / "file", { 1 });
	write_bytes(tmp / "readonly", { 1 });
	// A file without write permission must be found as well, so existence cannot be judged by
	// opening it for writing.
	chmod((tmp / "readonly").c_str(), 0444);
	write_bytes(tmp / ".hidden", { 1 });
	EXPECT_FALSE(da->file_exists(path("dir")));
	EXPECT_TRUE(da->file_exists(path("file")));
	EXPECT_TRUE(da->file_exists(path("readonly")));
	EXPECT_TRUE(da->file_exists(path(".hidden")));
	EXPECT_FALSE(da->file_exists(path("missing")));
}

TEST_F(DirAccessPosixTest, RenameReplacesFilesAtomicallyButNotDirectories) {
	write_bytes(tmp / "from", { 1, 2 });
	write_bytes(tmp / "to", { 9 });
	EXPECT_EQ(da->rename(path("from"), path("to")), OK);
	EXPECT_EQ(read_bytes(tmp / "to"), (Bytes{ 1, 2 }));
	EXPECT_FALSE(path_exists(tmp / "from"));

	make("dir");
	EXPECT_EQ(da->rename(path("to"), path("dir")), FAILED);
	EXPECT_TRUE(path_exists(tmp / "to"));
	make("dir2");
	// POSIX rename() would replace an empty directory with another one, so this refusal needs a
	// check beyond that call.
	EXPECT_EQ(da->rename(path("dir2"), path("dir")), FAILED);
	EXPECT_TRUE(path_exists(tmp / "dir2"));

	EXPECT_EQ(da->rename(path("missing"), path("other")), FAILED);
	EXPECT_EQ(da->rename(path("dir2"), path("dir3")), OK);
	EXPECT_TRUE(path_exists(tmp / "dir3"));
}

TEST_F(DirAccessPosixTest, RemoveFilesAndEmptyDirectories) {
	make("full");
	write_bytes(tmp / "full/f", {});
	make("empty");
	symlink((tmp / "full").c_str(), (tmp / "link").c_str());
	// The directory still holds f, and remove must not delete recursively; f has to go by its own
	// call.
	EXPECT_EQ(da->remove(path("full")), FAILED);
	EXPECT_EQ(da->remove(path("full\\f")), OK);
	EXPECT_FALSE(path_exists(tmp / "full/f"));
	EXPECT_EQ(da->remove(path("empty")), OK);
	EXPECT_FALSE(path_exists(tmp / "empty"));
	EXPECT_EQ(da->remove(path("link")), OK); // the link, not its target
	EXPECT_TRUE(path_exists(tmp / "full"));
	EXPECT_EQ(da->remove(path("missing")), FAILED);
}

TEST_F(DirAccessPosixTest, CopyTransfersTheBytes) {
	Bytes data;
	// Values wrap at 256, for example 37 * 7 = 259 is stored as 3. The 5000 bytes replace a target
	// of 3 bytes.
	for (int i = 0; i < 5000; i++)
		data.push_back(Uint8(i * 7));
	write_bytes(tmp / "src", data);
	write_bytes(tmp / "dst", { 1, 2, 3 });
	EXPECT_EQ(da->copy(path("src"), path("dst")), OK);
	EXPECT_EQ(read_bytes(tmp / "dst"), data);

	write_bytes(tmp / "empty", {});
	EXPECT_EQ(da->copy(path("empty"), path("empty_copy")), OK);
	EXPECT_TRUE(path_exists(tmp / "empty_copy"));
	EXPECT_TRUE(read_bytes(tmp / "empty_copy").empty());
	expect_no_reports();
}

TEST_F(DirAccessPosixTest, CopyOfAMissingSourceCreatesNoTarget) {
	EXPECT_EQ(da->copy(path("missing"), path("target")), ERR_FILE_CANT_OPEN);
	expect_single_report("os/dir_access.cpp", "Condition ' err ' failed. returned: err");
	EXPECT_FALSE(path_exists(tmp / "target"));
}

TEST_F(DirAccessPosixTest, CopyToAnUnwritableTargetFails) {
	write_bytes(tmp / "src", { 1 });
	make("dir");
	EXPECT_EQ(da->copy(path("src"), path("dir")), ERR_FILE_CANT_OPEN);
	expect_single_report("os/dir_access.cpp", "Condition ' err ' failed. returned: err");

	Bytes data(10000, 5);
	write_bytes(tmp / "big", data);
	// /dev/full opens normally but refuses data with a disk-full error. With buffered output a
	// single byte may fail only when flushed or closed, while 10000 bytes can fail sooner, so both
	// sizes are tried.
	EXPECT_EQ(da->copy(path("big"), "/dev/full"), ERR_FILE_CANT_WRITE);
	EXPECT_EQ(da->copy(path("src"), "/dev/full"), ERR_FILE_CANT_WRITE);
	expect_no_reports();
}

TEST_F(DirAccessPosixTest, CopyOntoItselfIsRefusedAndKeepsTheFile) {
	make("sub");
	write_bytes(tmp / "f", { 4, 5, 6 });
	link((tmp / "f").c_str(), (tmp / "hard").c_str());
	const char *const refusal = "Condition ' is_same_file(p_from, p_to) ' failed. returned: ERR_INVALID_PARAMETER";
	// Opening the target for writing could empty the source before it is read. The first three
	// names lead to the same path, while "hard" is a second name for the same inode, which
	// comparing paths cannot detect.
	for (const char *to : { "f", "sub/../f", "sub\\..\\f", "hard" }) {
		EXPECT_EQ(da->copy(path("f"), path(to)), ERR_INVALID_PARAMETER) << to;
		expect_single_report("os/dir_access.cpp", refusal);
		EXPECT_EQ(read_bytes(tmp / "f"), (Bytes{ 4, 5, 6 })) << to;
	}
}

TEST_F(DirAccessPosixTest, CopyWithoutFileAccessReports) {
	write_bytes(tmp / "src", { 1 });
	// Two reports follow in order: creating the file object fails first, then copy refuses to go
	// on with a null source.
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	Error err = da->copy(path("src"), path("dst"));
	EXPECT_EQ(err, ERR_UNCONFIGURED);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{
										 "Condition ' !create_func ' failed. returned: 0",
										 "Condition ' !fsrc ' failed. returned: ERR_UNCONFIGURED",
								 }));
	EXPECT_FALSE(path_exists(tmp / "dst"));
}

TEST_F(DirAccessPosixTest, ObjectsKeepSeparateCurrentDirectories) {
	make("x");
	make("y");
	DirAccess *other = DirAccess::create();
	ASSERT_FALSE(da->change_dir(path("x")));
	ASSERT_FALSE(other->change_dir(path("y")));
	// The relative names must land under each object's own directory, not under the one set last.
	EXPECT_FALSE(da->make_dir("in_x"));
	EXPECT_FALSE(other->make_dir("in_y"));
	EXPECT_TRUE(path_exists(tmp / "x/in_x"));
	EXPECT_TRUE(path_exists(tmp / "y/in_y"));
	memdelete(other);
}

} // namespace
