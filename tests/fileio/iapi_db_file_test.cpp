/*
 * Checks the object store that keeps each object in a file of its own, named by the object's id,
 * inside one folder. The tests save objects through the store, then either compare the unscrambled
 * file with bytes built by hand, or rename, damage and replace files and watch how a store reacts.
 * A store learns the folder's contents when it is constructed, so tests that change files behind
 * its back call open_store to have them scanned. Every test runs twice, once for each read mode.
 */
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

#include "fileio/iapi_db_file.h"
#include "fileio/object_db_test_support.h"

namespace {

const char *STORE_FILE = "fileio/iapi_db_file.cpp";
// Must equal the key the store uses, or no comparison with its files would hold.
const char KEY[] = "qmzvbkrtwpyxhjd";

// Object files are scrambled byte by byte by position; the mapping is its
// own inverse.
Bytes scrambled(Bytes p_bytes) {
	// The key has 15 characters, and the modulus keeps its closing zero out of use: byte 14 takes
	// the last character and byte 15 starts again with the first.
	for (size_t i = 0; i < p_bytes.size(); i++)
		p_bytes[i] ^= Uint8(KEY[i % 15]);
	return p_bytes;
}

// Lowest byte first: 258 is written as 02 01 00 00.
void put32(Bytes &r_bytes, Uint32 p_value) {
	for (int i = 0; i < 4; i++)
		r_bytes.push_back(Uint8(p_value >> (8 * i)));
}

// Adds neither a length nor a closing zero; callers that need the zero pass it as part of the
// text, as in std::string("/a", 3).
void put_bytes(Bytes &r_bytes, const std::string &p_text) {
	r_bytes.insert(r_bytes.end(), p_text.begin(), p_text.end());
}

// A string in the file form of the byte format: length, then the bytes.
void put_string(Bytes &r_bytes, const std::string &p_text) {
	put32(r_bytes, Uint32(p_text.size()));
	put_bytes(r_bytes, p_text);
}

// The parameter is the store's read mode: true reads files into memory, false reads from the file
// itself.
class IAPIDBFileTest : public ObjectDBTest, public ::testing::WithParamInterface<bool> {
protected:
	std::string folder;
	IAPI_DB_File *store = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		// Set before the store is opened, because the constructor already reads the object files
		// it finds.
		IAPI_DB_File::set_read_into_memory(GetParam());
		folder = tmp / "objs";
		mkdir(folder.c_str(), 0700);
		open_store();
	}
	void TearDown() override {
		memdelete(store);
		// The mode belongs to the class, not to one store, so it is put back for the tests that
		// follow.
		IAPI_DB_File::set_read_into_memory(false);
		ObjectDBTest::TearDown();
	}

	// Replaces the store with a new one on the same folder. The old one is deleted first, and what
	// the new one knows can only come from the files.
	void open_store() {
		if (store)
			memdelete(store);
		store = memnew(IAPI_DB_File(String::from_utf8(folder.c_str())));
	}
	std::string file(const std::string &p_name) const { return folder + "/" + p_name; }
	// One function serves both directions, since applying the same XOR twice gives back the
	// original bytes.
	Bytes plain_file(const std::string &p_name) const { return scrambled(read_bytes(file(p_name))); }
	void write_plain_file(const std::string &p_name, const Bytes &p_bytes) { write_bytes(file(p_name), scrambled(p_bytes)); }

	std::vector<std::string> folder_entries() {
		std::vector<std::string> out;
		DirAccessPosix dir;
		dir.change_dir(String::from_utf8(folder.c_str()));
		dir.list_dir_begin();
		// An empty name ends the listing; the "." and ".." entries are not files of the store.
		for (String name = dir.get_next(); !name.empty(); name = dir.get_next())
			if (name != "." && name != "..")
				out.push_back(str(name));
		dir.list_dir_end();
		std::sort(out.begin(), out.end());
		return out;
	}
	// For reports whose order depends on the order in which the folder lists its files. It also
	// clears them, so a later expect_no_reports starts afresh.
	std::vector<std::string> sorted_reports() {
		std::vector<std::string> out = report_messages();
		std::sort(out.begin(), out.end());
		take_reports();
		return out;
	}
};

TEST_P(IAPIDBFileTest, ObjectFilesHaveTheCXIDLayout) {
	IAPIRef obj = make_object({ { "value", 258 } });
	ASSERT_EQ(store->save(obj, "/a"), OK);
	EXPECT_EQ(obj->get_ID(), 0);

	Bytes expected;
	put_bytes(expected, "CXID");
	// The path length counts the closing zero: "/a" takes 3 bytes, and the 12 letters of the type
	// name below take 13.
	put32(expected, 3);
	put_bytes(expected, std::string("/a", 3));
	put32(expected, 13);
	put_bytes(expected, std::string("StoredObject", 13));
	put32(expected, 0); // no dependencies
	put32(expected, 4); // creation parameters: only the closing empty name
	put_string(expected, "");
	// The state is built apart because its size comes before it in the file. Here that is 16 bytes
	// for the type name, 9 for the property name, 5 for the value and 4 for the empty name that
	// ends the list, 34 in all.
	Bytes state;
	put_string(state, "StoredObject");
	put_string(state, "value");
	// The type tag 2 for an integer, then 258 as four bytes.
	state.insert(state.end(), { 2, 0x02, 0x01, 0, 0 });
	put_string(state, "");
	put32(expected, Uint32(state.size()));
	expected.insert(expected.end(), state.begin(), state.end());
	EXPECT_EQ(plain_file("0"), expected);
	EXPECT_EQ(folder_entries(), std::vector<std::string>({ "0" })); // nothing left beside it
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, TextFieldsCountUTF8BytesAndDependenciesAreListed) {
	IAPIRef a = make_object({});
	IAPIRef b = make_object({});
	ASSERT_EQ(store->save(a, "/x"), OK);
	ASSERT_EQ(store->save(b, "/y"), OK);
	IAPIRef obj = make_object({ { "first", IObjRef(b) }, { "second", IObjRef(a) } });
	// The path has two characters but three UTF-8 bytes, so with its closing zero the length field
	// must say 4.
	ASSERT_EQ(store->save(obj, String::from_utf8("/\xC3\xA9")), OK);

	Bytes bytes = plain_file("2");
	Bytes head(bytes.begin(), bytes.begin() + 12);
	Bytes expected;
	put_bytes(expected, "CXID");
	put32(expected, 4);
	expected.insert(expected.end(), { 0x2F, 0xC3, 0xA9, 0x00 });
	EXPECT_EQ(head, expected);
	// Skips the 12 bytes checked above, the type's length field and its 13 bytes. What follows is
	// the number of dependencies, then their ids in the order of the properties: b has id 1 and
	// comes first, a has id 0.
	Bytes deps(bytes.begin() + 12 + 4 + 13, bytes.begin() + 12 + 4 + 13 + 12);
	Bytes expected_deps;
	put32(expected_deps, 2);
	put32(expected_deps, 1);
	put32(expected_deps, 0);
	EXPECT_EQ(deps, expected_deps);
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, SaveThenLoadRoundTrips) {
	IAPIRef obj = make_object({ { "name", String::from_utf8("caf\xC3\xA9") }, { "count", 3 }, { "pos", Vector3(1, 2, 3) } });
	// Marked as a creation parameter, so it must come back through get_creation_params and not
	// through load.
	stored(obj)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM);
	ASSERT_EQ(store->save(obj, "/things/one"), OK);
	ObjID id = obj->get_ID();
	ASSERT_EQ(store->save(obj, "/things/one"), OK); // the same object: the same file
	EXPECT_EQ(obj->get_ID(), id);
	EXPECT_EQ(folder_entries(), std::vector<std::string>({ "0" }));

	// A store that scans the folder again knows it too.
	open_store();
	EXPECT_EQ(store->get_ID("/things/one"), id);
	EXPECT_EQ(str(store->get_path(id)), "/things/one");
	String type;
	EXPECT_EQ(store->get_type(id, type), OK);
	EXPECT_EQ(str(type), "StoredObject");
	Table<String, Variant> params;
	EXPECT_EQ(store->get_creation_params(id, params), OK);
	EXPECT_EQ(params.size(), 1);
	EXPECT_EQ(params.get("size").get_int(), 10);

	IAPIRef copy = make_object({});
	ASSERT_EQ(store->load(copy, id), OK);
	EXPECT_EQ(copy->get_ID(), id);
	EXPECT_TRUE(copy->get("size").is_nil()); // a creation parameter, not state
	// Removes "size", the property added last, because the loaded copy does not have it and the
	// states could not match otherwise.
	stored(obj)->properties.pop_back();
	EXPECT_EQ(state_of(copy), state_of(obj));
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, ResavingUnderANewPathForgetsTheOldOne) {
	IAPIRef obj = make_object({});
	ASSERT_EQ(store->save(obj, "/old"), OK);
	ASSERT_EQ(store->save(obj, "/new"), OK);
	// An unknown path gives -1. The object keeps its id 0, so only the path leading to it changes.
	EXPECT_EQ(store->get_ID("/old"), -1);
	EXPECT_EQ(store->get_ID("/new"), 0);
	EXPECT_EQ(str(store->get_path(0)), "/new");
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, ScanRegistersValidNumericFilesAndPicksTheNextId) {
	for (const char *p : { "/three", "/seven", "/elsewhere" }) {
		IAPIRef obj = make_object({});
		ASSERT_EQ(store->save(obj, p), OK);
	}
	// The saves gave out ids 0, 1 and 2. Renaming the files moves two of the objects to ids 3 and
	// 7, since the id is taken from the file name and is not stored inside.
	std::rename(file("0").c_str(), file("3").c_str());
	std::rename(file("1").c_str(), file("7").c_str());
	// Valid object files under names that are not ids.
	Bytes elsewhere = plain_file("2");
	std::remove(file("2").c_str());
	write_plain_file("notes.txt", elsewhere);
	// A number with leading zeros is not an id, so this must not clash with the real file 7.
	write_plain_file("007", elsewhere);
	// Damaged ones.
	Bytes corrupt = elsewhere;
	// The path "/elsewhere" has length 11 with its zero, which fits in the lowest byte, so
	// clearing that byte makes the whole length 0.
	corrupt[4] = 0; // P = 0
	write_plain_file("10", corrupt);
	write_bytes(file("11"), elsewhere); // not scrambled: no magic
	// A folder with a numeric name must be passed over without a report.
	mkdir(file("5").c_str(), 0700);

	open_store();
	EXPECT_EQ(sorted_reports(), std::vector<std::string>({ "Condition ' String(hdr)!=\"CXID\" ' failed. Continuing..:", "Condition ' len==0 || len>0xFFFF ' failed. Continuing..:" }));
	EXPECT_EQ(store->get_ID("/three"), 3);
	EXPECT_EQ(store->get_ID("/seven"), 7);
	EXPECT_EQ(str(store->get_path(7)), "/seven");
	EXPECT_EQ(store->get_ID("/elsewhere"), -1);
	EXPECT_TRUE(store->get_path(10).empty());

	IAPIRef obj = make_object({});
	ASSERT_EQ(store->save(obj, "/next"), OK);
	// One more than 7, the highest id registered; the damaged files 10 and 11 do not push the
	// number up.
	EXPECT_EQ(obj->get_ID(), 8);
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, AnEmptyOrMissingFolderGivesAnEmptyStore) {
	EXPECT_EQ(store->get_ID("/a"), -1);
	IAPIRef obj = make_object({});
	ASSERT_EQ(store->save(obj, "/a"), OK);
	EXPECT_EQ(obj->get_ID(), 0);

	// The constructor reports the missing folder but the store can still be called. A save then
	// fails and must not leave an id on the object.
	IAPI_DB_File missing(path("nowhere"));
	expect_single_report(STORE_FILE, "Condition ' err ' failed.");
	IAPIRef other = make_object({});
	EXPECT_EQ(missing.save(other, "/b"), ERR_FILE_CANT_OPEN);
	expect_single_report(STORE_FILE, "Condition ' err ' failed. returned: err");
	EXPECT_EQ(other->get_ID(), OBJ_INVALID_ID);
}

// Each case damages a fresh copy of a good file, and load, get_type and get_creation_params must
// all refuse it with the same error and report. The path length is 3 in the good file: setting
// byte 6 makes it 65539, just past the limit of 0xFFFF, and cutting the file to 10 bytes leaves
// only 2 of the 3.
TEST_P(IAPIDBFileTest, DamagedFilesAreRefusedByEveryReader) {
	IAPIRef obj = make_object({ { "value", 1 } });
	ASSERT_EQ(store->save(obj, "/a"), OK);
	Bytes good = plain_file("0");

	struct Case {
		const char *name;
		std::function<void(Bytes &)> damage;
		Error load_error;
		std::string report;
	} cases[] = {
		{ "magic", [](Bytes &b) { b[0] = 'X'; }, ERR_FILE_UNRECOGNIZED, "Condition ' String(hdr)!=\"CXID\" ' failed. returned: ERR_FILE_UNRECOGNIZED" },
		{ "empty path", [](Bytes &b) { b[4] = 0; }, ERR_FILE_CORRUPT, "Condition ' len==0 || len>0xFFFF ' failed. returned: ERR_FILE_CORRUPT" },
		{ "huge path", [](Bytes &b) { b[6] = 1; }, ERR_FILE_CORRUPT, "Condition ' len==0 || len>0xFFFF ' failed. returned: ERR_FILE_CORRUPT" },
		{ "truncated", [](Bytes &b) { b.resize(10); }, ERR_FILE_CORRUPT, "Condition ' len>Uint32(p_file->get_len()-p_file->get_pos()) ' failed. returned: ERR_FILE_CORRUPT" },
	};
	for (const Case &c : cases) {
		Bytes bad = good;
		c.damage(bad);
		write_plain_file("0", bad);
		IAPIRef copy = make_object({});
		EXPECT_EQ(store->load(copy, 0), c.load_error) << c.name;
		expect_single_report(STORE_FILE, c.report);
		String type;
		EXPECT_EQ(store->get_type(0, type), c.load_error) << c.name;
		expect_single_report(STORE_FILE, c.report);
		Table<String, Variant> params;
		EXPECT_EQ(store->get_creation_params(0, params), c.load_error) << c.name;
		expect_single_report(STORE_FILE, c.report);
		// A refused load must not give the object the id of the file it came from.
		EXPECT_EQ(copy->get_ID(), OBJ_INVALID_ID);
	}

	IAPIRef copy = make_object({});
	// No file was ever saved under id 5, so this fails at opening, before any content is checked.
	EXPECT_EQ(store->load(copy, 5), ERR_FILE_CANT_OPEN);
	expect_single_report(STORE_FILE, "Condition ' err ' failed. returned: err");
}

// Platform files that log what reaches the device, in order.
std::vector<std::string> sync_log;

// Deriving from the platform class gives install access to create_func, so the store gets logging
// files without knowing it. Each override logs first and then does the real work.
struct LoggingFile : FileAccessPosix {
	static FileAccess *create_logging() { return memnew(LoggingFile); }
	static void install() { create_func = create_logging; }
	Error sync() override {
		sync_log.push_back("sync file");
		return FileAccessPosix::sync();
	}
};

struct LoggingDir : DirAccessPosix {
	static DirAccess *create_logging() { return memnew(LoggingDir); }
	static void install() { create_func = create_logging; }
	Error rename(String p_from, String p_to) override {
		sync_log.push_back("rename");
		return DirAccessPosix::rename(p_from, p_to);
	}
	// Logs the folder too, so the test can tell that the store syncs the one holding the object
	// files.
	Error sync_dir(String p_dir) override {
		sync_log.push_back("sync dir " + str(p_dir));
		return DirAccessPosix::sync_dir(p_dir);
	}
};

// A power loss never leaves an object's name on an empty file, nor loses
// an acknowledged rename: the new file reaches the device before the rename,
// the folder's entries after it, and only then is the save acknowledged.
TEST_P(IAPIDBFileTest, ASaveReachesTheDeviceAroundItsRename) {
	LoggingFile::install();
	LoggingDir::install();
	// The log is shared by both runs of the test, so entries of the earlier run must go.
	sync_log.clear();
	IAPIRef obj = make_object({ { "count", 3 } });
	ASSERT_EQ(store->save(obj, "/synced"), OK);
	// The second save replaces an existing file and must go through the same three steps as the
	// first.
	ASSERT_EQ(store->save(obj, "/synced"), OK);
	std::vector<std::string> once = { "sync file", "rename", "sync dir " + folder };
	std::vector<std::string> twice = once;
	twice.insert(twice.end(), once.begin(), once.end());
	EXPECT_EQ(sync_log, twice);
	// Puts the platform's own classes back, so later tests do not write to the log.
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	expect_no_reports();
}

TEST_P(IAPIDBFileTest, WhatThisStoreDoesNotDo) {
	IAPIRef obj = make_object({});
	EXPECT_EQ(store->save(obj, ""), ERR_BUG);
	expect_single_report(STORE_FILE, "Condition ' p_path==\"\" ' failed. returned: ERR_BUG");
	// An empty path is refused before any file is made, so nothing is left in the folder.
	EXPECT_TRUE(folder_entries().empty());

	List<IAPI_DB::ListingElement> list;
	EXPECT_EQ(store->get_listing(&list, IAPI_DB::LISTING_PATH, "", false), ERR_UNAVAILABLE);
	expect_single_report(STORE_FILE, "Method/Function Failed, returning: ERR_UNAVAILABLE");
	EXPECT_EQ(store->set_path(0, "/a"), ERR_UNAVAILABLE);
	expect_single_report(STORE_FILE, "Method/Function Failed, returning: ERR_UNAVAILABLE");
}

// Gives the two runs readable names in place of numbers.
INSTANTIATE_TEST_SUITE_P(ReadModes, IAPIDBFileTest, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool> &p_info) {
	return p_info.param ? std::string("IntoMemory") : std::string("FromFile");
});

} // namespace
