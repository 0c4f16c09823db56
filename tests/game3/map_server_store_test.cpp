/*
 * Exercises the local level store of MapServer: saving tables to files, loading levels back, and
 * building the listing and the screenshot from those files. A table with a level under "map" goes
 * through store_local_map to a file named after the id in the local folder, and load_local_map
 * fills a level the caller supplies. The tests look at the files on disk as well as at return
 * codes and reports. The fixture gives each test a temporary folder and its own settings. Saving a
 * level object leaves reports behind, so tests drop these before they check for the store's own.
 */
#include "game3/level_test_support.h"
#include "os/file_test_support.h"

#include "drivers/posix/tcp_client_posix.h"
#include "fileio/png_mem_compress.h"
#include "fileio/serializer_array.h"
#include "game3/map_server.h"
#include "game3/variant_file.h"
#include "types/iapi/global_vars.h"

#include <lua.hpp>
#include <sys/stat.h>

using namespace Zennavold;

namespace {

const char *const STORE_FILE = "game3/map_server_store.cpp";

Table<String, Variant> table_of(std::initializer_list<std::pair<const char *, Variant> > p_entries) {
	Table<String, Variant> table;
	for (auto &entry : p_entries)
		table.set(entry.first, entry.second);
	return table;
}

// The store takes "map" either as a level object or as ready bytes. This makes the second kind,
// which need not be a valid level.
Variant byte_array(const Bytes &p_bytes) {
	Variant value;
	value.set_byte_array(array_of(p_bytes));
	return value;
}

// Levels kept in the resources folder of a temporary directory.
class MapServerStoreTest : public LevelTest {
protected:
	TempDir tmp;
	GlobalVars *settings = nullptr;
	MapServer *server = nullptr;

	void SetUp() override {
		LevelTest::SetUp();
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
		TcpClientPosix::set_as_default();
		settings = memnew(GlobalVars);
		// The local folder hangs below this path, so the tests write to the temporary directory
		// alone.
		settings->set("path/resources", String::from_utf8(tmp.get().c_str()));
		// These tests send no request; the address only satisfies the constructor.
		server = memnew(MapServer("127.0.0.1"));
	}
	void TearDown() override {
		// The server goes first, so the settings outlive it.
		memdelete(server);
		memdelete(settings);
		LevelTest::TearDown();
	}

	std::string local(const std::string &p_name) const { return tmp / ("local/" + p_name); }

	IRef<Map> make_level(int p_id) {
		// Two floors, four columns and three rows: unlike counts, so mixing them up on a reload
		// would show.
		IRef<Map> map = memnew(Map(2, 2, 2, 4, 3));
		map->set_id(p_id);
		map->set("name", "Cave");
		map->set("description", "dark");
		return map;
	}
	// A level's file bytes. Saving a level without packs reports its empty
	// lists; those reports are not the store's.
	Bytes digest(const IRef<Map> &p_map) {
		SerializerArray writer;
		p_map->serialize(&writer, IAPI::PropertyInfo::USAGE_SERIALIZE);
		// This clears every pending report, so a test has to check the ones it cares about before
		// it calls digest.
		take_reports();
		return to_bytes(writer.get_data());
	}
	std::string listing() const { return str(server->get_local_listing()); }
};

// The level object is stored under its own id, whatever the table says,
// and the caller's table stays as it was.
TEST_F(MapServerStoreTest, LevelIsStoredUnderItsIdAndReloadsEqual) {
	IRef<Map> map = make_level(12);
	// The table says 99 and the level says 12. The file name and the stored id below both follow
	// the level.
	Table<String, Variant> table = table_of({ { "map", Variant(IObjRef(map)) }, { "id", 99 }, { "name", "Cave" } });
	ASSERT_EQ(server->store_local_map(table), OK);
	take_reports();
	EXPECT_EQ(table.get("id").get_int(), 99);
	// The store turns the level into bytes for the file, but in its own copy: the caller still
	// holds the object.
	EXPECT_EQ(table.get("map").get_type(), Variant::IOBJ);
	ASSERT_TRUE(path_exists(local("map_12")));
	EXPECT_FALSE(path_exists(local("map_99")));

	VariantFile stored;
	ASSERT_EQ(stored.load(String::from_utf8(local("map_12").c_str())), OK);
	EXPECT_EQ(stored.get("id").get_int(), 12);
	EXPECT_EQ(to_bytes(stored.get("map").get_byte_array()), digest(map));

	// Starts as a single cell, so the two floors found below can only have come from the file.
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	ASSERT_EQ(server->load_local_map(12, loaded), OK);
	EXPECT_EQ(digest(loaded), digest(map));
	EXPECT_EQ(loaded->get_floor_count(), 2);
	EXPECT_EQ(str(loaded->get("name").get_string()), "Cave");
}

TEST_F(MapServerStoreTest, RefusedTablesWriteNothing) {
	IRef<Map> unsaved = make_level(-1);
	// Each case passes the checks of the cases before it and fails at its own. In the last one the
	// table's id 4 is valid, but the level object's own -1 decides.
	struct {
		Table<String, Variant> table;
		const char *report;
	} cases[] = {
		{ table_of({ { "id", 3 } }), "Condition ' !p_table.has(\"map\") ' failed. returned: ERR_INVALID_DATA" },
		{ table_of({ { "map", byte_array({ 1, 2 }) } }), "Condition ' !p_table.has(\"id\") ' failed. returned: ERR_INVALID_DATA" },
		{ table_of({ { "map", byte_array({ 1, 2 }) }, { "id", -1 } }), "Condition ' p_table.get(\"id\").get_int() == -1 ' failed. returned: ERR_INVALID_DATA" },
		{ table_of({ { "map", Variant(IObjRef(unsaved)) }, { "id", 4 } }), "Condition ' map_iobj->get_id() == -1 ' failed. returned: ERR_INVALID_DATA" },
	};
	for (auto &c : cases) {
		EXPECT_EQ(server->store_local_map(c.table), ERR_INVALID_DATA) << c.report;
		expect_single_report(STORE_FILE, c.report);
	}
	// The checks come before the folder is made, so a refusal leaves nothing on disk.
	EXPECT_FALSE(path_exists(tmp / "local"));

	// The response variant supplies the level from a finished request, so the table needs no
	// "map". No request was made here, and the status refuses the call.
	EXPECT_EQ(server->store_local_map_response(table_of({ { "id", 5 } })), FAILED);
	expect_single_report(STORE_FILE, "Condition ' status != STATUS_READY ' failed. returned: FAILED");
	EXPECT_FALSE(path_exists(tmp / "local"));
}

TEST_F(MapServerStoreTest, FileArgumentOverridesTheDerivedName) {
	IRef<Map> map = make_level(8);
	String elsewhere = String::from_utf8((tmp / "elsewhere").c_str());
	// The table has no id, which is allowed for a level object because the level carries its own,
	// 8.
	ASSERT_EQ(server->store_local_map(table_of({ { "map", Variant(IObjRef(map)) } }), elsewhere), OK);
	EXPECT_TRUE(path_exists(tmp / "elsewhere"));
	EXPECT_FALSE(path_exists(local("map_8")));
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	// With a file given the id plays no part, so 1234 still loads level 8.
	ASSERT_EQ(server->load_local_map(1234, loaded, elsewhere), OK);
	EXPECT_EQ(digest(loaded), digest(map));
	take_reports();

	// Level 8 went elsewhere, so its derived name finds no file. The error is reported twice as it
	// is passed up.
	EXPECT_NE(server->load_local_map(8, loaded), OK);
	EXPECT_EQ(report_messages(), (std::vector<std::string> { "Condition ' err != OK ' failed. returned: err", "Condition ' err != OK ' failed. returned: err" }));
}

// Stored bytes are outside input: junk or a cut level gives an error and a
// level that is empty, never half of two levels.
TEST_F(MapServerStoreTest, BadStoredLevelBytesGiveAnErrorAndAnEmptyLevel) {
	IRef<Map> map = make_level(3);
	Bytes whole = digest(map);
	// The first begins as a real level and stops halfway; the second is plain junk.
	std::vector<Bytes> bad = { Bytes(whole.begin(), whole.begin() + whole.size() / 2), Bytes { 0xde, 0xad, 0xbe, 0xef, 0x01 } };
	for (const Bytes &bytes : bad) {
		// Storing does not look inside the bytes, so the damage shows only at the load.
		ASSERT_EQ(server->store_local_map(table_of({ { "map", byte_array(bytes) }, { "id", 3 } })), OK);
		// The description is "dark" before the load, so an empty one afterwards shows that the old
		// content is gone.
		IRef<Map> target = make_level(5);
		EXPECT_NE(server->load_local_map(3, target), OK);
		EXPECT_FALSE(reports().empty());
		take_reports();
		EXPECT_EQ(str(target->get("description").get_string()), "");
	}

	// Saved directly, without the store. The loop above has already made the local folder that
	// this path needs.
	VariantFile no_map;
	no_map.set("id", 3);
	ASSERT_EQ(no_map.save(String::from_utf8(local("map_4").c_str())), OK);
	EXPECT_EQ(server->load_local_map(4, map), FAILED);
	expect_single_report(STORE_FILE, "Condition ' !vf.has_var(\"map\") ' failed. returned: FAILED");
}

TEST_F(MapServerStoreTest, ListingTexts) {
	EXPECT_EQ(listing(), "return {\n}"); // no folder: nothing else is scanned
	mkdir((tmp / "local").c_str(), 0700);
	EXPECT_EQ(listing(), "return {\n}");
	expect_no_reports();

	// One byte is no level, yet the entry is listed without a report: the listing does not parse
	// the level.
	ASSERT_EQ(server->store_local_map(table_of({ { "map", byte_array({ 1 }) }, { "id", 3 } })), OK);
	EXPECT_EQ(listing(), "return {\n\t{ id = [[3]], },\n}");
	// Each part removes its file, so the listing holds one entry at a time.
	remove(local("map_3").c_str());
	ASSERT_EQ(server->store_local_map(table_of({ { "map", byte_array({ 1 }) }, { "id", 7 }, { "name", "Cave" }, { "secret", "unlisted" } })), OK);
	EXPECT_EQ(listing(), "return {\n\t{ id = [[7]], name = [[Cave]], },\n}");

	// Every listed key, in the listing's order.
	remove(local("map_7").c_str());
	// This is the reverse of the order expected below, and each value is its key's own name, so
	// the text shows both the order and the pairing.
	const char *keys[] = { "next_level_id", "pack_id", "game_type", "my_rating", "description", "downloads", "rating", "designer", "name" };
	Table<String, Variant> all = table_of({ { "map", byte_array({ 1 }) }, { "id", 1 } });
	for (const char *key : keys)
		all.set(key, key);
	ASSERT_EQ(server->store_local_map(all), OK);
	EXPECT_EQ(listing(), "return {\n\t{ id = [[1]], name = [[name]], designer = [[designer]], rating = [[rating]], downloads = [[downloads]], "
						 "description = [[description]], my_rating = [[my_rating]], game_type = [[game_type]], pack_id = [[pack_id]], next_level_id = [[next_level_id]], },\n}");
	expect_no_reports();
}

// Names that would end or change a long bracket come back as exactly the
// stored text; a junk file is reported and left out.
TEST_F(MapServerStoreTest, ListingValuesStayDataThroughLua) {
	// Each name upsets a plain [[...]] in its own way. The first closes it and adds code, "[["
	// inside is refused by some Lua versions, and "x]" would read as "x]]]" and end one character
	// early. Lua also drops a newline right after the opening bracket and turns a carriage return
	// into a newline.
	std::vector<std::string> names = { "]] os.exit(3) [[", "a[[b", "x]", "\nleading", "cr\rlf", "quote\" back\\slash", "plain", "" };
	for (size_t i = 0; i < names.size(); i++) {
		Table<String, Variant> table = table_of({ { "map", byte_array({ 1 }) }, { "id", int(i) } });
		table.set("name", String::from_utf8(names[i].c_str()));
		ASSERT_EQ(server->store_local_map(table), OK);
	}
	write_text(local("junk"), "not a level");
	std::string text = listing();
	ASSERT_FALSE(reports().empty());
	EXPECT_EQ(reports().back().file, STORE_FILE);
	// Reading the junk can be reported at a lower level first, so the store's own report is looked
	// for at the end.
	EXPECT_EQ(reports().back().message, "Condition ' vf.load(file) != OK ' failed. Continuing..:");
	take_reports();

	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	// A name that got out and ran would leave a mark here instead of ending the test program. The
	// libraries must be open first, or there is no os table to change.
	luaL_dostring(L, "os.exit = function(code) escaped = code end");
	ASSERT_EQ(luaL_loadbuffer(L, text.data(), text.size(), "=listing"), 0) << text;
	ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << text;
	// Names are filed by id, so the order of the entries does not matter, and one that never turns
	// up stays "(missing)".
	std::vector<std::string> seen(names.size(), "(missing)");
	// An entry for the junk file would make the list one longer.
	ASSERT_EQ(int(lua_objlen(L, -1)), int(names.size())) << text;
	for (size_t i = 1; i <= names.size(); i++) {
		lua_rawgeti(L, -1, int(i));
		lua_getfield(L, -1, "id");
		int id = atoi(lua_tostring(L, -1));
		// With the id on top, the entry is at -2. Popping three values at the end of the round
		// leaves the list on top again.
		lua_getfield(L, -2, "name");
		size_t len = 0;
		const char *name = lua_tolstring(L, -1, &len);
		ASSERT_TRUE(id >= 0 && size_t(id) < names.size()) << text;
		// The text is copied before the pop, after which Lua may free it. A missing name becomes
		// "(nil)" and so differs from the empty one.
		seen[id] = name ? std::string(name, len) : "(nil)";
		lua_pop(L, 3);
	}
	lua_getglobal(L, "escaped");
	EXPECT_TRUE(lua_isnil(L, -1));
	lua_close(L);
	EXPECT_EQ(seen, names) << text;
}

TEST_F(MapServerStoreTest, ScreenshotIsThePngOfTheStoredPicture) {
	Image picture(4, 2, Image::FORMAT_RGBA);
	DVector<Uint8> png = PNG_MemCompress::compress(picture);
	Variant image;
	image.set_byte_array(png);
	ASSERT_EQ(server->store_local_map(table_of({ { "map", byte_array({ 1 }) }, { "id", 2 }, { "image", image } })), OK);
	Image shot = server->get_local_screenshot(2);
	EXPECT_EQ(shot.get_width(), 4);
	EXPECT_EQ(shot.get_height(), 2);

	ASSERT_EQ(server->store_local_map(table_of({ { "map", byte_array({ 1 }) }, { "id", 6 } })), OK);
	// A level stored without a picture gives an empty image and one report. Level 40 has no file
	// at all, so the failed load is reported first and then the screenshot's own check.
	EXPECT_TRUE(server->get_local_screenshot(6).empty());
	expect_single_report(STORE_FILE, "Condition ' !vf.has_var(\"image\") ' failed. returned: Image()");
	EXPECT_TRUE(server->get_local_screenshot(40).empty());
	EXPECT_EQ(report_messages(), (std::vector<std::string> { "Condition ' err != OK ' failed. returned: err", "Condition ' err != OK ' failed. returned: Image()" }));
}

} // namespace
