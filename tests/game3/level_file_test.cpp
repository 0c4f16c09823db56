/*
 * Saves levels to files, loads them back, and feeds the loader damaged or odd input. The first
 * fixture stores two content packs and their scenes in the object database, registers the packs
 * with the theme catalogue, and builds a sample level. The round trip tests compare levels by the
 * bytes they serialize to, and rebuild the catalogue between save and load where the file itself
 * has to bring the packs back. Failures are read from the shared list of reports, so a test that
 * expects some must take them before it goes on. The second fixture covers the floor atlas, whose
 * picture must be on disk before the catalogue is made.
 */
#include "game3/floor_lod_atlas.h"
#include "game3/level_file_test_support.h"
#include "fileio/image_loader_png.h"
#include "fileio/png_mem_compress.h"
#include "os/file_test_support.h"

#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

using namespace Zennavold;

namespace {

// Aborts the run when a load takes longer than two seconds: a reader that
// loops forever must not pass by never returning.
class Watchdog {
	// The thread starts inside the constructor and uses the three members above it at once.
	// Members are initialised in order of declaration, so the thread has to stay the last one.
	std::mutex mutex;
	std::condition_variable done_signal;
	bool done = false;
	std::thread thread;

public:
	// The name is copied into the thread's function, so the caller's string may be gone before the
	// wait ends.
	explicit Watchdog(const std::string &p_what) :
			thread([this, p_what] {
				std::unique_lock<std::mutex> lock(mutex);
				// The predicate is tested before the first wait too, so a load that finishes
				// before this thread gets going is still noticed, and a spurious wake-up does not
				// count as the end.
				if (!done_signal.wait_for(lock, std::chrono::seconds(2), [this] { return done; })) {
					fprintf(stderr, "watchdog: %s hangs\n", p_what.c_str());
					// A thread stuck in a load cannot be stopped from outside, so the whole
					// process ends here, after the message that names the culprit.
					std::abort();
				}
			}) {}
	// Leaving the guarded scope ends the watch. The flag is set under the lock, so the change
	// cannot slip in between the waiter's test of it and its going to sleep.
	~Watchdog() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			done = true;
		}
		done_signal.notify_one();
		// A std::thread destroyed while still joinable terminates the program, and the thread uses
		// this object's members until it returns.
		thread.join();
	}
};

// The order of registration in the set-up fixes the theme numbers the tests use: 0 is the stone
// box, 1 the slab, 2 the plate of the other pack.
class LevelFileRoundTrip : public LevelFileTest {
protected:
	IRef<TestContentPack> stone, plates;
	IRef<Node> items;

	void SetUp() override {
		LevelFileTest::SetUp();
		IRef<Script> door_script = load_script(str(path("scripts/door.lua")));
		IRef<SceneNode> door = memnew(SceneNode);
		door->set_script(door_script);
		save("/scripts/door", door_script);
		save("/scenes/door", door);
		const char *scenes[] = { "/scenes/stone", "/scenes/slab", "/scenes/plate", "/scenes/sky" };
		for (const char *scene : scenes)
			save(scene, IRef<SceneNode>(memnew(SceneNode)));
		stone = memnew(TestContentPack);
		stone->add_floor("/scenes/stone", Map::TYPE_BOX);
		stone->add_floor("/scenes/slab", Map::TYPE_HALF_BLOCK);
		stone->add_item("/scenes/door", 5);
		save("/packs/stone", stone);
		plates = memnew(TestContentPack);
		plates->add_floor("/scenes/plate", Map::TYPE_FLOOR);
		// The pack's one floor then shows tile 2 + 0 = 2, after tiles 0 and 1 of the stone pack.
		plates->set("lod_base", 2);
		save("/packs/plates", plates);
		stone->register_themes();
		plates->register_themes();
		items = memnew(DummyNode);
		root->add_child(items);
		// Drops what the set-up reported, so that expect_no_reports in a test speaks of that test
		// alone.
		take_reports();
	}
	// The fixture lets go of its packs and node first, because the base class then deletes the
	// catalogue, the scene loop and the store they were used with.
	void TearDown() override {
		stone = IRef<TestContentPack>();
		plates = IRef<TestContentPack>();
		items = IRef<Node>();
		LevelFileTest::TearDown();
	}

	// Each call loads the door into a node of its own, so two doors of a level can hold different
	// property values. The 5 points repeat what the stone pack lists for this scene.
	Item door_item(int p_orientation) {
		Item item;
		item.node = memnew(MapItemScene);
		persist->load(String("/scenes/door"), item.node);
		item.content_pack = stone;
		item.points = 5;
		item.orientation = p_orientation;
		return item;
	}
	// Serves for both the names and the values of an item's properties, which add_item takes as
	// two arrays matched by position.
	static Variant pair_of(const char *p_a, const char *p_b) {
		Variant value(Variant::VARIANT_ARRAY, 2);
		value.array_set(0, p_a);
		value.array_set(1, p_b);
		return value;
	}

	// Three floors, two themes of one pack and one of the other, two doors
	// with their properties, names, sky, song and script.
	IRef<Map> make_level() {
		// Three floors of 12 columns and 11 rows. Cells are addressed by floor, column, row, so
		// (2, 11, 10) is the last cell of the top floor. Floor 1 stays empty on purpose: the
		// property list is expected to skip it.
		IRef<Map> map = memnew(Map(2, 2, 3, 12, 11));
		map->set_item_parent(items);
		map->set_cell(0, 1, 1, cell_of(0));
		map->set_cell(0, 2, 1, cell_of(1, 3));
		map->set_cell(2, 11, 10, cell_of(2, 1));
		map->set_cell(2, 0, 10, cell_of(0));
		map->add_item(0, 5, 5, door_item(1), pair_of("color", "speed"), pair_of("blue", "fast"));
		map->add_item(2, 3, 4, door_item(2));
		map->set("name", "Hall");
		map->set("description", "two doors");
		map->set("song", "hall.xm");
		map->set("skybox", "/scenes/sky");
		map->set("gameplay_script", "script://rules.lua");
		// This property belongs to rules.lua, not to the map, so it can only be set once the
		// script above is in place.
		map->set("difficulty", 3);
		return map;
	}
	static Cell cell_of(int p_theme, int p_orientation = 0) {
		Cell cell;
		cell.floor_theme = Uint16(p_theme);
		cell.floor_orientation = p_orientation;
		// A fixed non-zero value, so that lost flags show up in the packed cell words, where they
		// add 5 << 2 = 20.
		cell.floor_flags = 5;
		return cell;
	}
};

TEST_F(LevelFileRoundTrip, PropertiesNameOnlyFloorsWithCellsAndItemsInKeyOrder) {
	IRef<Map> map = make_level();
	List<IAPI::PropertyInfo> list;
	map->get_property_list(&list);
	std::vector<std::string> paths;
	for (const List<IAPI::PropertyInfo>::Iterator *E = list.begin(); E; E = E->next())
		paths.push_back(str(E->get().path));
	// An item's key packs row, column and floor: the door at floor 0, column 5, row 5 is 5 << 16 |
	// 5 << 8 | 0 = 328960, and the one at floor 2, column 3, row 4 is 4 << 16 | 3 << 8 | 2 =
	// 262914.
	std::vector<std::string> expected = { "size", "cp_index", "floor_cp_index", "floor_name_index", "item_cp_index", "item_name_index",
		"floor/0", "floor/2", "item/328960", "item/328960/properties", "item/262914", "item/262914/properties",
		"name", "description", "skybox", "song", "gameplay_script", "difficulty" };
	std::sort(expected.begin() + 8, expected.begin() + 12); // keys order by row first
	EXPECT_EQ(paths, expected);
	EXPECT_EQ(str(map->get("skybox").get_string()), "/scenes/sky");

	// The item's pack is listed before the floors' own.
	EXPECT_EQ(map->get("cp_index").get_string_array().size(), 2);
	EXPECT_EQ(str(map->get("cp_index").get_string_array()[0]), "/packs/stone");
	EXPECT_EQ(str(map->get("floor_name_index").get_string_array()[2]), "/scenes/plate");
	// A floor is stored as runs, one for each row with cells: the row, the number of cells, then
	// one word for each cell. Two cells in row 1 make 2 + 2 = 4 values.
	DVector<int> floor0 = map->get("floor/0").get_int_array();
	ASSERT_EQ(floor0.size(), 4);
	EXPECT_EQ(floor0[0], 1); // row
	EXPECT_EQ(floor0[1], 2); // cells
	// A cell word holds the column from bit 24, the index into the floor lists from bit 8, the
	// flags from bit 2 and the orientation in the lowest two bits.
	EXPECT_EQ(floor0[3], 2 << 24 | 1 << 8 | 5 << 2 | 3);
	map->set_cell(1, 7, 0, cell_of(2, 3));
	// Reads the lists before the floor, in the order the property list gives them, because the
	// cell's type is an index into those lists. Here 7 << 24 | 2 << 8 | 5 << 2 | 3 gives the
	// number below.
	map->get("cp_index");
	EXPECT_EQ(map->get("floor/1").get_int_array()[2], 117441047); // column 7, type 2, flags 5, orientation 3
	Variant props = map->get("item/328960/properties");
	EXPECT_EQ(str(props.array_get(1).get_string()), "blue");
	EXPECT_EQ(props.size(), 4); // editable values only
	expect_no_reports();
}

TEST_F(LevelFileRoundTrip, SavedLevelLoadsIntoAFreshMapEqual) {
	IRef<Map> map = make_level();
	map->generate_bundles();
	ASSERT_EQ(map->serialize_to_file(path("hall.level")), OK);
	// Taken before the catalogue is replaced, since the map's cells hold theme numbers that mean
	// something only in the catalogue they were registered with.
	std::vector<Uint8> saved = digest(map);
	int saved_vertices = total_vertices(*map.ptr());
	restart_catalogue(); // the loading process knows no packs yet

	// Starts as a single cell, so the size checked later can only come from the file.
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	loaded->set_item_parent(items);
	ASSERT_EQ(loaded->load_from_file(path("hall.level")), OK);
	expect_no_reports();
	EXPECT_EQ(data->get_content_pack_count(), 2); // registered while loading
	EXPECT_EQ(digest(loaded), saved);
	EXPECT_EQ(loaded->get_floor_count(), 3);
	EXPECT_EQ(loaded->get_cell(2, 11, 10).floor_orientation, 1);
	EXPECT_EQ(loaded->get_cell(0, 2, 1).floor_flags, 5);
	// Two doors of 5 points each.
	EXPECT_EQ(loaded->edit_get_total_used_points(), 10);
	EXPECT_EQ(str(loaded->get_item(0, 5, 5).node->get("color").get_string()), "blue");
	// The door script sets this value itself when it is made. It is not among the editable values,
	// so it does not travel through the level file.
	EXPECT_EQ(str(loaded->get_item(0, 5, 5).node->get("secret").get_string()), "kept");
	EXPECT_EQ(loaded->get_item(0, 5, 5).orientation, 1);
	// The rules script starts with 1, so a 3 shows that the load set up the script first and
	// handed it the saved value afterwards.
	EXPECT_EQ(loaded->get("difficulty").get_int(), 3);
	EXPECT_EQ(loaded->get_skybox()->get_parent().get_shared(), root.get_shared());
	// No call here builds the bundles of the loaded map; the load has to do it.
	EXPECT_GT(loaded->get_bundles().size(), 0);
	EXPECT_EQ(total_vertices(*loaded.ptr()), saved_vertices);
}

// Naming a theme loads its scene from the store, so a save names each
// theme once, however many cells use it, and still writes every cell.
TEST_F(LevelFileRoundTrip, SavingNamesEachThemeOnceWhateverItsCells) {
	IRef<Map> map = make_level();
	for (int c = 0; c < 12; c++)
		for (int r = 0; r < 11; r++)
			map->set_cell(1, c, r, cell_of((c + r) % 3));
	ASSERT_EQ(map->serialize_to_file(path("busy.level")), OK);
	// Counted before the digest below, which serializes the map a second time.
	EXPECT_EQ(stone->get_floor_scene_reads(), 2); // "/scenes/stone", "/scenes/slab"
	EXPECT_EQ(plates->get_floor_scene_reads(), 1);
	std::vector<Uint8> saved = digest(map);
	restart_catalogue(); // the packs register again, in the level's order

	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	loaded->set_item_parent(items);
	ASSERT_EQ(loaded->load_from_file(path("busy.level")), OK);
	for (int c = 0; c < 12; c++)
		for (int r = 0; r < 11; r++)
			ASSERT_EQ(loaded->get_cell(1, c, r).floor_theme, (c + r) % 3) << c << "," << r;
	EXPECT_EQ(digest(loaded), saved);
	expect_no_reports();
}

// The empty item lists are stored as nil (a variant holds no empty array)
// and read back as empty, without a report either way.
TEST_F(LevelFileRoundTrip, ALevelWithoutItemsSavesAndLoadsWithoutReports) {
	IRef<Map> map = memnew(Map(2, 2, 1, 4, 4));
	map->set_item_parent(items);
	map->set_cell(0, 1, 1, cell_of(0));
	EXPECT_TRUE(map->get("item_cp_index").is_nil());
	EXPECT_TRUE(map->get("item_name_index").is_nil());
	ASSERT_EQ(map->serialize_to_file(path("bare.level")), OK);
	IRef<Map> loaded = memnew(Map(2, 2, 1, 1, 1));
	loaded->set_item_parent(items);
	ASSERT_EQ(loaded->load_from_file(path("bare.level")), OK);
	EXPECT_EQ(digest(loaded), digest(map));
	expect_no_reports();
}

TEST_F(LevelFileRoundTrip, MissingFileLeavesTheMapUnchanged) {
	IRef<Map> map = make_level();
	std::vector<Uint8> before = digest(map);
	EXPECT_NE(map->load_from_file(path("missing.level")), OK);
	expect_single_report(MAP_PROPERTIES_FILE, "Condition ' err != OK ' failed. returned: err");
	EXPECT_EQ(digest(map), before);
}

// The list of cases covers two good runs, a count larger than the words that follow, a lone value
// after the last run, a negative count, and a type index of 9 where the lists hold three. In the
// third case the cell read before the fault stays: column 3 is stored although the trailing 9 is
// reported.
TEST_F(LevelFileRoundTrip, FloorValuesAreReadWithinTheirBounds) {
	IRef<Map> map = make_level();
	map->get("cp_index"); // the lists: stone, slab, plate
	int stone_word = 3 << 24 | 0 << 8, slab_word = 4 << 24 | 1 << 8, plate_word = 7 << 24 | 2 << 8;
	struct {
		std::vector<int> value;
		std::vector<int> stored_columns; // of rows 4 and 9 on floor 1
		const char *report; // "" for none
	} cases[] = {
		{ { 4, 2, stone_word, slab_word, 9, 1, plate_word }, { 3, 4, 7 }, "" },
		{ { 4, 3, stone_word, slab_word }, {}, "Index curr + col_count out of size (p_value.size()+1)." },
		{ { 4, 1, stone_word, 9 }, { 3 }, "Index curr+2 out of size (p_value.size()+1)." },
		{ { 4, -1, stone_word }, {}, "Index curr + col_count out of size (p_value.size()+1)." },
		{ { 4, 1, 7 << 24 | 9 << 8 }, {}, "Index p_type out of size (floor_list.size())." },
	};
	for (auto &c : cases) {
		// Each case sizes the map anew. All columns of both rows are compared, so a cell left over
		// from the case before would fail the test.
		map->set_map_size(3, 12, 11);
		map->set("floor/1", ints(c.value));
		std::vector<int> columns;
		for (int row : { 4, 9 })
			for (int column = 0; column < 12; column++)
				if (!map->get_cell(1, column, row).is_empty())
					columns.push_back(column);
		EXPECT_EQ(columns, c.stored_columns);
		if (*c.report)
			expect_single_report(MAP_PROPERTIES_FILE, c.report);
		expect_no_reports();
	}
	EXPECT_EQ(str(map->get("floor_name_index").get_string_array()[1]), "/scenes/slab");
}

TEST_F(LevelFileRoundTrip, ItemPropertiesSetOnlyEditableValues) {
	IRef<Map> map = make_level();
	// Names and values alternate here: a name that is not editable, one that is, and a last name
	// with no value after it. Only the middle pair may take effect; the other two give one report
	// each.
	Variant value(Variant::VARIANT_ARRAY, 5);
	value.array_set(0, "secret");
	value.array_set(1, "stolen");
	value.array_set(2, "speed");
	value.array_set(3, "slow");
	value.array_set(4, "color");
	map->set("item/328960/properties", value);
	IRef<MapItemScene> door = map->get_item(0, 5, 5).node;
	EXPECT_EQ(str(door->get("secret").get_string()), "kept");
	EXPECT_EQ(str(door->get("speed").get_string()), "slow");
	EXPECT_EQ(str(door->get("color").get_string()), "blue");
	EXPECT_EQ(reports().size(), 2u); // the unlisted name and the name without a value
	take_reports();
}

TEST_F(LevelFileRoundTrip, GameplayScriptLoadsOnlyPlainSourceFromTheScriptsFolder) {
	// These files exist, so a refusal of the first path or of the compiled script cannot be put
	// down to a missing file. The second starts with the escape byte and "Lua", the mark of a
	// precompiled chunk.
	write_text(tmp / "x.lua", "return {}");
	write_text(tmp / "scripts/compiled.lua", "\x1bLuaQ");
	const char *refused[] = { "res://../x.lua", "script://../x.lua", "script://a\\b.lua", "script://rules.txt",
		"http://x.lua", "script://res://x.lua", "script:///rules.lua", "script://compiled.lua" };
	IRef<Map> map = make_level();
	for (const char *path : refused) {
		map->set("gameplay_script", path);
		EXPECT_EQ(reports().size(), 1u) << path;
		take_reports();
		// A refused path still removes the script that was loaded before, so the map is left with
		// none rather than with the old rules.
		EXPECT_TRUE(map->get_game_iapi().is_null()) << path;
		EXPECT_EQ(str(map->get("gameplay_script").get_string()), "");
	}
	EXPECT_EQ(eval("unloads").get_int(), 1); // the first replaced script was told
	map->set("gameplay_script", "script://rules.lua");
	EXPECT_FALSE(map->get_game_iapi().is_null());
	List<Variant> none;
	// The map passes a method it does not know to its script, and the rules script answers a call
	// with the method's name.
	EXPECT_EQ(str(map->call("jump", none).get_string()), "jump");
	map->set("gameplay_script", "");
	EXPECT_EQ(eval("unloads").get_int(), 2);
	EXPECT_TRUE(map->call("jump", none).is_nil());
	expect_no_reports();
}

TEST_F(LevelFileRoundTrip, SkyReplacesTheOldOneAndIsKeptWithoutALoop) {
	IRef<Map> map = make_level();
	// Held here so that its parent can still be examined after the map has let go of it.
	IRef<SceneNode> first = map->get_skybox();
	// Naming the same scene again still loads a new sky, and the old one must leave the root, or
	// both would be drawn.
	map->set("skybox", "/scenes/sky");
	EXPECT_TRUE(first->get_parent().is_null());
	EXPECT_EQ(map->get_skybox()->get_parent().get_shared(), root.get_shared());
	map->set_skybox(IRef<SceneNode>());
	EXPECT_EQ(root->get_child_count(), 1); // only the items' parent
	map->set("skybox", "/scenes/missing");
	expect_single_report(MAP_PROPERTIES_FILE, "Condition ' sbid == -1 ' failed.");
	map->set("skybox", "/packs/stone"); // not a scene
	EXPECT_EQ(reports().size(), 1u);
	take_reports();
	EXPECT_TRUE(map->get_skybox().is_null());
}

// A level saved without a sky names none; loading it is no failure.
TEST_F(LevelFileRoundTrip, NoSkyNamedIsNoSky) {
	IRef<Map> map = make_level();
	map->set("skybox", "");
	EXPECT_TRUE(map->get_skybox().is_null());
	expect_no_reports();
}

TEST_F(LevelFileRoundTrip, HostileLevelFilesReportAndNeverHang) {
	IRef<Map> map = make_level();
	ASSERT_EQ(map->serialize_to_file(path("hall.level")), OK);
	std::vector<Uint8> bytes = digest(map);
	map = IRef<Map>();
	std::vector<std::vector<Uint8> > files;
	// Every proper prefix of the level, from no bytes to all but the last, so file i is exactly i
	// bytes long. The whole level is left out because it would load.
	for (size_t length = 0; length < bytes.size(); length++)
		files.emplace_back(bytes.begin(), bytes.begin() + length);
	// The fixed seed makes the same 20 noise files of 1 to 2048 bytes in each run, so a failing
	// file number can be looked up again.
	std::mt19937 random(46);
	for (int i = 0; i < 20; i++) {
		std::vector<Uint8> noise(1 + random() % 2048);
		for (Uint8 &b : noise)
			b = Uint8(random());
		files.push_back(noise);
	}
	for (size_t i = 0; i < files.size(); i++) {
		write_bytes("hostile.level", files[i]);
		IRef<Map> target = memnew(Map(2, 2, 1, 1, 1));
		Error loaded;
		{
			// The inner scope ends with the load, so the two seconds cover neither the checks nor
			// the clean-up.
			Watchdog watchdog("hostile file " + std::to_string(i));
			loaded = target->load_from_file(path("hostile.level"));
		}
		EXPECT_FALSE(reports().empty()) << "file " << i << " of " << files[i].size() << " bytes";
		// Noise files come after the prefixes and only have to be reported; the returned error is
		// checked for the cut levels alone.
		if (i < bytes.size()) {
			EXPECT_NE(loaded, OK) << "a level cut to " << i << " bytes";
		}
		take_reports();
		target->clear();
		collect();
	}
}

TEST_F(LevelFileRoundTrip, StreamsWithHugeSizesNegativeCountsOrObjectsAreRefused) {
	struct {
		const char *path;
		Variant value;
	} cases[] = {
		{ "size", Vector3(1, 100000, 1) },
		{ "size", Vector3(NAN, 1, 1) },
		{ "floor/0", ints({ 0, -5, 1 }) },
		{ "name", Variant(IObjRef(stone)) },
	};
	for (auto &c : cases) {
		// Builds the stream by hand, since a map would not hold such values to save: the type
		// name, then one property as its path and its value.
		SerializerArray writer;
		writer.add_string("Zennavold::Map");
		writer.add_string(c.path);
		writer.add_variant(c.value);
		writer.add_string("");
		DVector<Uint8> data_bytes = writer.get_data();
		std::vector<Uint8> bytes;
		for (int i = 0; i < data_bytes.size(); i++)
			bytes.push_back(data_bytes[i]);
		write_bytes("odd.level", bytes);
		IRef<Map> target = memnew(Map(2, 2, 1, 1, 1));
		{
			Watchdog watchdog(c.path);
			target->load_from_file(path("odd.level"));
		}
		EXPECT_FALSE(reports().empty()) << c.path;
		take_reports();
		// The target must keep its one floor, its empty cell and its unset name, whichever value
		// was refused. The load's result is not examined.
		EXPECT_EQ(target->get_floor_count(), 1);
		EXPECT_TRUE(target->get_cell(0, 0, 0).is_empty());
		EXPECT_EQ(str(target->get("name").get_string()), "");
	}
}

const int LOD_TILE = 5; // warm in the generated atlas; every other tile is cool

// The catalogue's floor LOD texture as a game ships it: a PNG atlas under
// the resources' "textures" folder, read when the catalogue is made. The
// level's bundles then take each cell's colour from its theme's tile.
class FloorLodTest : public LevelFileTest {
protected:
	// The game's PNG atlas; the process reads PNG files from then on, as
	// the engine's start-up sets it up.
	void write_atlas() {
		static ImageLoader_PNG png_loader;
		// The loader list belongs to the whole process and keeps a pointer to the loader, so the
		// loader is static and is added once, however many tests write the atlas.
		static bool registered = false;
		if (!registered)
			ImageLoader::add_image_format_loader(&png_loader);
		registered = true;
		mkdir((tmp / "textures").c_str(), 0700);
		write_bytes("textures/floor_lod.png", to_bytes(PNG_MemCompress::compress(floor_lod_atlas(LOD_TILE))));
	}
	// Themes 0 and 1: boxes showing the warm tile and the next, cool, one.
	void add_box_themes() {
		// Theme 0 shows tile 5 and theme 1 tile 6, given that the catalogue holds no floors yet.
		for (int tile = LOD_TILE; tile <= LOD_TILE + 1; tile++) {
			FloorThemeModel theme;
			theme.floor_type = Map::TYPE_BOX;
			theme.lod_texture_index = tile;
			data->add_floor(theme);
		}
	}
	static Image texels_of(const IRef<Texture> &p_texture) {
		Image texels;
		EXPECT_EQ(p_texture->copy_area(0, 0, p_texture->get_width(), p_texture->get_height(), texels, false), OK);
		return texels;
	}
	static bool is_warm(const Color &p_color) { return p_color.r > p_color.b; }
	// Whether every atlas coordinate of the bundle's vertices falls on a
	// texel of the wanted warmth.
	static bool samples_all(const Map::BundleBlock &p_block, const Image &p_atlas, bool p_warm) {
		// Coordinates come as pairs of fractions of the atlas. In a 64 texel wide atlas 0.34375
		// falls on texel 22; a value of 1 would give 64, one past the last texel.
		DVector<double> uvs = p_block.mesh->get_surface(0)->get_array(Surface::ARRAY_TEX_UV_0).get_real_array();
		for (int i = 0; i + 1 < uvs.size(); i += 2) {
			Color texel = p_atlas.get_pixel(int(uvs[i] * p_atlas.get_width()), int(uvs[i + 1] * p_atlas.get_height()));
			if (is_warm(texel) != p_warm)
				return false;
		}
		// A mesh without coordinates counts as a failure, so an empty bundle cannot pass for a
		// right one.
		return uvs.size() > 0;
	}
};

TEST_F(FloorLodTest, CatalogueLoadsTheAtlasAsItsDefaultFilteredTexture) {
	write_atlas();
	// The set-up has already made a catalogue while there was no picture; only a new one reads the
	// file just written.
	restart_catalogue();
	IRef<Texture> lod = data->get_floor_lod();
	ASSERT_FALSE(lod.is_null());
	EXPECT_EQ(str(lod->get_file()), "res://textures/floor_lod.png");
	EXPECT_EQ(lod->get_flags(), Uint32(Texture::FLAGS_DEFAULT));
	// Pins the number as well as the name, so a change to the default flags themselves is noticed.
	EXPECT_EQ(lod->get_flags(), 22u);
	EXPECT_EQ(lod->get_width(), 64);
	EXPECT_EQ(lod->get_height(), 64);
	Image texels = texels_of(lod);
	// Tile t spans texels 4 t % 16 .. + 3 across; the row order is either.
	struct {
		int x, y;
		bool warm;
	} cases[] = { { 20, 0, true }, { 23, 3, true }, { 21, 62, true }, { 19, 0, false }, { 24, 3, false }, { 20, 4, false }, { 0, 0, false } };
	// The warm tile covers texels 5 * 4 = 20 to 23 across. The points at 19, 24 and row 4 lie just
	// outside it, and row 62 tests the same tile from the opposite edge.
	for (const auto &c : cases)
		EXPECT_EQ(is_warm(texels.get_pixel(c.x, c.y)), c.warm) << c.x << "," << c.y;
}

TEST_F(FloorLodTest, BundlesDrawTheAtlasAndEachCellSamplesItsThemesTile) {
	write_atlas();
	restart_catalogue();
	add_box_themes();
	IRef<Map> map = memnew(Map(2, 2, 1, 20, 10));
	Cell warm, cool;
	warm.floor_theme = 0;
	cool.floor_theme = 1;
	map->set_cell(0, 1, 1, warm);
	map->set_cell(0, 2, 1, warm); // shares a face, so some faces are hidden
	map->set_cell(0, 15, 3, cool); // another bundle
	map->generate_bundles();
	EXPECT_EQ(map->bundle_material->get("textures/diffuse").get_IOBJ().get_shared(), data->get_floor_lod().get_shared());
	Image atlas = texels_of(data->get_floor_lod());
	const Map::BundleBlock &warm_block = map->get_bundles()[map->get_bundle_idx(0, 1, 1)];
	// The bundle index takes the row before the column, the reverse of set_cell: the cool cell set
	// at column 15, row 3 is looked up as 3, 15.
	const Map::BundleBlock &cool_block = map->get_bundles()[map->get_bundle_idx(0, 3, 15)];
	ASSERT_FALSE(warm_block.mesh.is_null());
	ASSERT_FALSE(cool_block.mesh.is_null());
	// Two boxes of 36 vertices make 72, and the two faces where they touch are left out at 6
	// vertices each: 72 - 12 = 60.
	EXPECT_EQ(vertex_count(warm_block), 60);
	EXPECT_TRUE(samples_all(warm_block, atlas, true));
	EXPECT_TRUE(samples_all(cool_block, atlas, false));
	expect_no_reports();
}

// A game without the picture still edits and draws its levels: the texture
// stays the small blank one a failed load leaves.
TEST_F(FloorLodTest, MissingAtlasLeavesABlankTextureAndBundlesStillBuild) {
	restart_catalogue();
	IRef<Texture> lod = data->get_floor_lod();
	ASSERT_FALSE(lod.is_null());
	EXPECT_EQ(str(lod->get_file()), "res://textures/floor_lod.png");
	// The path is kept even though nothing was read from it, so the width is what tells the blank
	// texture from the 64 texel atlas.
	EXPECT_EQ(lod->get_width(), 8);
	add_box_themes();
	IRef<Map> map = memnew(Map(2, 2, 1, 10, 10));
	Cell warm;
	warm.floor_theme = 0;
	map->set_cell(0, 4, 4, warm);
	map->generate_bundles();
	// A box standing alone shows all six faces, each of two triangles: 6 * 2 * 3 = 36.
	EXPECT_EQ(total_vertices(*map.ptr()), 36);
	EXPECT_EQ(map->bundle_material->get("textures/diffuse").get_IOBJ().get_shared(), lod.get_shared());
}

} // namespace
