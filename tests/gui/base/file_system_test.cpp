/*
 * Runs the directory-backed GUI file system against a real temporary directory and checks both its
 * answers and what ends up on disk. SetUp registers the creator, makes one instance and moves it
 * into the temporary directory, so relative names in the tests resolve there. The operations that
 * change or open something return true on failure, which is why their successes appear as
 * EXPECT_FALSE; file_exists is the plain kind, true when the file is there.
 */
#include "os/file_test_support.h"

#include <memory>
#include <set>
#include <sys/stat.h>

#include "gui/base/file_system_dir_access.h"
#include "os/memory.h"

namespace {

// A GUI file system made by the registered creator, in its own current
// directory: the test's temporary directory.
class GuiFileSystem : public FileTest {
protected:
	GUI::FileSystem *fs = nullptr;

	void SetUp() override {
		FileTest::SetUp();
		FileSystem_DirAccess::make_default();
		fs = GUI::FileSystem::instance_func();
		ASSERT_TRUE(fs);
		ASSERT_FALSE(fs->change_dir(path("")));
		ASSERT_EQ(str(fs->get_current_dir()), tmp.get());
	}
	void TearDown() override {
		// A fatal failure in SetUp does not skip TearDown, so fs can still be null here.
		if (fs)
			memdelete(fs);
		FileTest::TearDown();
	}
	std::string in_tmp(const std::string &p_name) const { return tmp / p_name; }
};

TEST_F(GuiFileSystem, CreatorIsRegisteredAtSetUp) {
	// The fixture has already registered a creator, so it is cleared first to show that
	// make_default alone brings it back.
	GUI::FileSystem::set_instance_func(nullptr);
	EXPECT_FALSE(GUI::FileSystem::has_instance_func());
	EXPECT_EQ(GUI::FileSystem::instance_func(), nullptr);
	FileSystem_DirAccess::make_default();
	EXPECT_TRUE(GUI::FileSystem::has_instance_func());
	GUI::FileSystem *made = GUI::FileSystem::instance_func();
	EXPECT_TRUE(dynamic_cast<FileSystem_DirAccess *>(made));
	memdelete(made);
}

TEST_F(GuiFileSystem, AbsolutePathsOfNamesAndDirectories) {
	ASSERT_EQ(mkdir(in_tmp("a").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(in_tmp("a/b").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(in_tmp("d").c_str(), 0700), 0);
	// A directory part that cannot be entered is dropped and the name kept: "missing/x" gives x in
	// the current directory.
	struct Case {
		const char *file;
		std::string absolute;
	} cases[] = {
		{ "a/b/c", in_tmp("a/b/c") },
		{ "c", in_tmp("c") },
		{ "d/", in_tmp("d/") }, // empty name part
		{ "/x", in_tmp("x") }, // empty directory part: the current one
		{ "missing/x", in_tmp("x") },
		{ "a\\b", in_tmp("a\\b") }, // only "/" separates here
	};
	for (const Case &c : cases)
		EXPECT_EQ(str(fs->get_abs_file_path(String::from_utf8(c.file))), c.absolute) << c.file;
	EXPECT_EQ(str(fs->get_abs_dir_path("a/b")), in_tmp("a/b"));
	EXPECT_EQ(str(fs->get_abs_dir_path("missing")), tmp.get());
	EXPECT_EQ(str(fs->get_current_dir()), tmp.get()); // never moved
	expect_no_reports();
}

TEST_F(GuiFileSystem, DirectoryOperationsActOnTheDisk) {
	EXPECT_FALSE(fs->make_dir("sub"));
	EXPECT_TRUE(fs->make_dir("sub")); // exists already: failure
	write_text(in_tmp("sub/file.txt"), "x");

	EXPECT_FALSE(fs->change_dir("sub"));
	// The failed change must leave the object in "sub", which the next check confirms.
	EXPECT_TRUE(fs->change_dir("nowhere"));
	EXPECT_EQ(str(fs->get_current_dir()), in_tmp("sub"));
	EXPECT_TRUE(fs->file_exists("file.txt")); // relative to this object's directory
	EXPECT_FALSE(fs->file_exists("other.txt"));

	ASSERT_FALSE(fs->list_dir_begin());
	std::set<std::string> entries;
	// Starts true so that get_next has to write false: left untouched, it would turn the entry
	// into "file.txt/".
	bool is_dir = true;
	// An empty name ends the listing.
	for (String name = fs->get_next(&is_dir); !name.empty(); name = fs->get_next(&is_dir)) {
		if (name != "." && name != "..")
			entries.insert(str(name) + (is_dir ? "/" : ""));
	}
	fs->list_dir_end();
	EXPECT_EQ(entries, std::set<std::string>({ "file.txt" }));
	EXPECT_GE(fs->get_drive_count(), 0);
}

TEST_F(GuiFileSystem, RenameAndRemoveActAndReportFailure) {
	write_text(in_tmp("old.txt"), "data");
	EXPECT_FALSE(fs->rename("old.txt", "new.txt"));
	EXPECT_FALSE(path_exists(in_tmp("old.txt")));
	EXPECT_EQ(read_bytes(in_tmp("new.txt")), Bytes({ 'd', 'a', 't', 'a' }));
	EXPECT_TRUE(fs->rename("old.txt", "again.txt")); // gone already

	EXPECT_FALSE(fs->remove(path("new.txt"))); // absolute names too
	EXPECT_FALSE(path_exists(in_tmp("new.txt")));
	EXPECT_TRUE(fs->remove("new.txt"));
}

} // namespace
