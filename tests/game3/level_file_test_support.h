#ifndef LEVEL_FILE_TEST_SUPPORT_H
#define LEVEL_FILE_TEST_SUPPORT_H

#include <sys/stat.h>

#include "drivers/posix/time_posix.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/serializer_array.h"
#include "fileio/sql_client_sqlite.h"
#include "game3/level_test_support.h"
#include "lua/script_host_test_support.h"
#include "physics/broad_phase_basic.h"
#include "render/recording_renderer.h"

// The content pack of the tests: it names its floor and item scenes by
// their paths in the object database and keeps its floor types and item
// points, all as stored properties. Asked to, it registers itself and its
// floors with the theme catalogue (theme i of the pack shows atlas tile
// lod_base + i).
class TestContentPack : public IAPI {
	DVector<String> floor_scenes, item_scenes;
	DVector<int> floor_types, item_points;
	int lod_base = 0;
	mutable int floor_scene_reads = 0; // loads of a floor's scene through "floors/"

	static int index_of(const DVector<String> &p_list, const Variant &p_name) {
		for (int i = 0; i < p_list.size(); i++)
			if (p_list[i] == p_name.get_string())
				return i;
		return -1;
	}

	Variant load_floor_scene(int p_floor) const {
		floor_scene_reads++;
		return IObjRef(IAPI_Persist::get_singleton()->load(floor_scenes[p_floor]));
	}

public:
	IOBJ_TYPE(TestContentPack, IAPI)

	static IAPIRef create(const String &, const Table<String, Variant> &) { return IAPIRef(memnew(TestContentPack)); }

	int get_floor_scene_reads() const { return floor_scene_reads; }
	void add_floor(const char *p_scene, int p_type) {
		floor_scenes.push_back(p_scene);
		floor_types.push_back(p_type);
	}
	void add_item(const char *p_scene, int p_points) {
		item_scenes.push_back(p_scene);
		item_points.push_back(p_points);
	}

	void set(String p_path, const Variant &p_value) override {
		if (p_value.is_nil())
			return; // an empty list is stored as nil
		if (p_path == "floor_scenes")
			floor_scenes = p_value.get_string_array();
		else if (p_path == "floor_types")
			floor_types = p_value.get_int_array();
		else if (p_path == "item_scenes")
			item_scenes = p_value.get_string_array();
		else if (p_path == "item_points")
			item_points = p_value.get_int_array();
		else if (p_path == "lod_base")
			lod_base = p_value.get_int();
	}
	Variant get(String p_path) const override {
		Variant value;
		if (p_path == "floor_scenes")
			value.set_string_array(floor_scenes);
		else if (p_path == "floor_types")
			value.set_int_array(floor_types);
		else if (p_path == "item_scenes")
			value.set_string_array(item_scenes);
		else if (p_path == "item_points")
			value.set_int_array(item_points);
		else if (p_path == "lod_base")
			value = lod_base;
		else if (p_path.find("floors/") == 0)
			value = load_floor_scene(p_path.get_slice("/", 1).to_int());
		else if (p_path.find("items/") == 0)
			value = item_points[p_path.get_slice("/", 1).to_int()];
		return value;
	}
	void get_property_list(List<PropertyInfo> *p_list) const override {
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "floor_scenes"));
		p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "floor_types"));
		p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "item_scenes"));
		p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "item_points"));
		p_list->push_back(PropertyInfo(Variant::INT, "lod_base"));
	}
	Variant call(String p_method, const List<Variant> &p_params) override {
		if (p_method == "get_floor_index")
			return index_of(floor_scenes, p_params[0]);
		if (p_method == "get_item_index")
			return index_of(item_scenes, p_params[0]);
		if (p_method == "load_map_data")
			register_themes();
		return Variant();
	}
	void register_themes() {
		Zennavold::MapData *data = Zennavold::MapData::get_singleton();
		data->add_content_pack(WeakRef<IAPI>(this).get_ref());
		for (int i = 0; i < floor_types.size(); i++) {
			Zennavold::FloorThemeModel theme;
			theme.content_pack = data->get_content_pack_count() - 1;
			theme.floor_index = i;
			theme.floor_type = floor_types[i];
			theme.lod_texture_index = lod_base + i;
			data->add_floor(theme);
		}
	}
};

// Scripts of the tests, under "script://".
const char *const DOOR_LUA =
		"class('Door')\n"
		"function Door:__init__() self.values = { color = 'red', speed = 1, secret = 'kept' } end\n"
		"function Door:_set(path, value) self.values[path] = value end\n"
		"function Door:_get(path)\n"
		"  if path == 'editable_values' then return { 'color', 'speed' } end\n"
		"  return self.values[path]\n"
		"end\n"
		"return Door\n";
const char *const RULES_LUA =
		"class('Rules')\n"
		"function Rules:__init__() self.difficulty = 1 end\n"
		"function Rules:_set(path, value) if path == 'difficulty' then self.difficulty = value end end\n"
		"function Rules:_get(path) if path == 'difficulty' then return self.difficulty end end\n"
		"function Rules:_get_property_list(list) add_property(list, 2, 'difficulty') end\n"
		"function Rules:_call(name) if name == 'unload' then _G.unloads = (_G.unloads or 0) + 1 end return name end\n"
		"return Rules\n";

// The level file tests: the script host with its resources folder, an
// object database in a temporary SQLite file holding the scenes and packs,
// a recording renderer, a scene main loop with a root for the sky, and the
// theme catalogue.
class LevelFileTest : public ScriptHostTest {
protected:
	TimePosix time;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;
	RecordingRenderer::Install *renderer = nullptr;
	SceneMainLoop *loop = nullptr;
	IRef<SceneNode> root;
	Zennavold::MapData *data = nullptr;

	void SetUp() override {
		ScriptHostTest::SetUp();
		settings->set("path/scripts", "scripts");
		mkdir((tmp / "scripts").c_str(), 0700);
		write_script("scripts/door.lua", DOOR_LUA);
		write_script("scripts/rules.lua", RULES_LUA);
		client = memnew(SQL_Client_SQLite(path("objects.db")));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
		persist->register_type("SceneNode", SceneNode::create, false);
		persist->register_type("TestContentPack", TestContentPack::create, false);
		renderer = new RecordingRenderer::Install;
		BroadPhaseBasic::make_default();
		loop = memnew(SceneMainLoop);
		root = memnew(SceneNode);
		loop->set_scene_tree(root);
		data = memnew(Zennavold::MapData);
		take_reports(); // no floor LOD picture unless a test makes one
	}
	void TearDown() override {
		memdelete(data);
		loop->set_scene_tree(IRef<SceneNode>());
		root = IRef<SceneNode>();
		memdelete(loop);
		delete renderer;
		collect();
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		ScriptHostTest::TearDown();
	}

	IAPIRef save(const char *p_path, const IAPIRef &p_obj) {
		EXPECT_EQ(persist->save(p_path, p_obj), OK) << p_path;
		return p_obj;
	}
	// A fresh catalogue, as in a process that never saw the packs.
	void restart_catalogue() {
		memdelete(data);
		data = memnew(Zennavold::MapData);
		take_reports();
	}
	// The bytes a level saves as; equal levels give equal bytes.
	static std::vector<Uint8> digest(const IRef<Zennavold::Map> &p_map) {
		SerializerArray writer;
		p_map->serialize(&writer, IAPI::PropertyInfo::USAGE_SERIALIZE);
		DVector<Uint8> bytes = writer.get_data();
		std::vector<Uint8> out;
		for (int i = 0; i < bytes.size(); i++)
			out.push_back(bytes[i]);
		return out;
	}
	void write_bytes(const std::string &p_name, const std::vector<Uint8> &p_bytes) {
		write_text(tmp / p_name, std::string(p_bytes.begin(), p_bytes.end()));
	}
};

#endif
