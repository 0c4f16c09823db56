#ifndef MAP_H
#define MAP_H

// A level: its grid, placed items, editor state, geometry bundles,
// property schema and file, gameplay script and sky.

#include "game3/map_data.h"
#include "game3/map_grid.h"
#include "render/material.h"
#include "types/iapi/script.h"
#include "types/script_borrowing.h"

class FileAccess;

namespace Zennavold {

class BundleFaces;

// Axes: column along x, floor along y (up), row along z. Cell operations
// take (floor, column, row); bundle operations take (floor, row, column).
// At most 255 floors, rows and columns; every floor has the same size.
// The Map keeps its item scenes and its sky in the scene tree but does not
// detach them when it goes.
class Map : public IAPI {
public:
	enum {
		CELL_RIGHT,
		CELL_BACK,
		CELL_LEFT,
		CELL_FRONT,
		CELL_TOP,
		CELL_BOTTOM,
		CELL_ORIENTATION_MAX
	};
	enum {
		TYPE_BOX,
		TYPE_HALF_BLOCK,
		TYPE_FLOOR,
		TYPE_FLOOR_NONE,
		FLOOR_TYPE_MAX
	};
	enum {
		DEFAULT_FLOORS = 100,
		MAX_GRID_SIZE = 255,
		BUNDLE_SIZE_CR_PLAY_MODE = 10,
		BUNDLE_SIZE_CR_DESIGN_MODE = 10,
		BUNDLE_SIZE_FLOOR_PLAY_MODE = 10,
		BUNDLE_SIZE_FLOOR_DESIGN_MODE = 1
	};
	static constexpr float DEFAULT_FLOOR_HEIGHT = 2.0f;
	static constexpr float DEFAULT_CELL_SIZE = 2.0f;

	// The editor state that the level renderer and the item scenes read.
	struct Edit {
		bool edit_mode = false;
		bool highlight = true;
		int current_floor = -1;
		int current_row = -1;
		int current_col = -1;
		int active_level = 0;
		int floors_below_count = 30;
		int floors_above_count = 30;
		int cursor_width = 0;
		int cursor_height = 0;
		Color grid_color = Color(0, 0, 0, 255);
		Color cursor_color = Color(0, 0, 0, 255);
		Color selection_color = Color(0, 0, 0, 255);
		int selection_floor = -1;
		int selection_start_col = -1;
		int selection_start_row = -1;
		int selection_end_col = -1;
		int selection_end_row = -1;
		IRef<Material> material_floor_below;
		IRef<Material> material_floor_above;
		IRef<Material> current_floor_material;
		IRef<Material> current_cell_material;
		IRef<Material> grid_material;
		IRef<Texture> grid_texture;
		bool grid_visible = true;
		bool path_visible = true;
		IRef<Material> cursor_material;
		int total_used_points = 0; // sum of the placed items' points
	};

	// One box of cells drawn as one mesh; mesh and aabb are empty while no
	// cell of the box shows a face.
	struct BundleBlock {
		IRef<Mesh> mesh;
		int last_pass = 0; // the level renderer's pass that last drew it (set_bundle_last_pass)
		Rect3 aabb;
		bool needs_refresh = false;
	};

	// A floor or item type named by the object-database path of its scene.
	struct TypeEntry {
		IRef<IAPI> content_pack;
		String name;
		int theme = -1; // the floor theme it resolved to, asked of the pack once; -1 until then
	};
	// A content pack named by its object-database path.
	struct PackEntry {
		String name;
		IRef<IAPI> content_pack;
	};

private:
	int floor_count = 0;
	Floor **floors = nullptr; // floor_count owned floors, floor 0 lowest
	float floor_height = DEFAULT_FLOOR_HEIGHT;
	float cell_size = DEFAULT_CELL_SIZE;
	ItemMap item_map;
	DVector<BundleBlock> bundles; // empty until generated; emptied when the grid or mode changes
	int bundle_size_cr = BUNDLE_SIZE_CR_PLAY_MODE;
	int bundle_size_floor = BUNDLE_SIZE_FLOOR_PLAY_MODE;
	int id = -1;
	int next_level_id = 0;
	String description;
	String name;
	Edit edit;
	IRef<Node> item_parent; // items placed while null stay unattached
	IRef<Script> game_script;
	IRef<ScriptInstance> game_instance;
	String gameplay_script_path;
	ScriptBorrowed<MapData> map_data; // not owned; a script's catalogue is kept while used
	// The index lists a level file names its packs and types by; saving
	// rebuilds them when it reads "cp_index", hence mutable.
	mutable Table<String, int> item_table;
	mutable DVector<TypeEntry> item_list;
	mutable Table<String, int> cp_table;
	mutable DVector<PackEntry> cp_list;
	mutable Table<String, int> floor_table;
	mutable DVector<TypeEntry> floor_list;
	// The scene path of each theme met by the last floor list rebuild: a
	// pack loads a theme's scene from the store to name it, so a save names
	// each theme once, not once per cell for the list and again for the words.
	mutable Table<int, String> floor_theme_paths;
	IRef<SceneNode> skybox;
	String song;

	void free_floors();
	void attach_item(const Item &p_item);
	void set_item_params(const Item &p_item, const Variant &p_names, const Variant &p_values);

	// Bundles.
	int bundle_columns() const { return get_column_count() / bundle_size_cr + 1; }
	int bundle_rows() const { return get_row_count() / bundle_size_cr + 1; }
	int bundle_bands() const { return floor_count / bundle_size_floor + 1; }
	// Reported when the cell lies outside the grid.
	bool is_bundle_cell(int p_floor, int p_row, int p_column) const;
	void make_bundle_material();
	IRef<Mesh> build_bundle_mesh(const BundleFaces &p_faces) const;

	// Properties and file.
	String scene_path_of(const IRef<IAPI> &p_obj) const;
	String floor_theme_name(const Cell &p_cell) const;
	// floor_theme_name through floor_theme_paths, filling it.
	String listed_theme_name(const Cell &p_cell) const;
	int encode_cell_word(const Cell &p_cell) const;
	// The theme floor type p_type names, asked of its pack the first time;
	// -1, reported, when the type or its pack cannot name one.
	int floor_type_theme(int p_type) const;
	// The cell of a word whose floor type names theme p_theme.
	static Cell decode_cell_word(int p_word, int p_theme);
	Variant get_floor_cells(int p_floor) const;
	void set_floor_cells(int p_floor, const Variant &p_value);
	void rebuild_floor_list() const;
	void rebuild_item_list() const;
	void rebuild_type_lists() const;
	void append_pack(const IRef<IAPI> &p_pack) const;
	void set_cp_index(const Variant &p_value);
	void set_type_packs(DVector<TypeEntry> &r_list, Table<String, int> &r_table, const Variant &p_value);
	void set_type_names(DVector<TypeEntry> &r_list, Table<String, int> &r_table, const Variant &p_value);
	// The cell of an "item/<position>[/...]" path and the text after the
	// position; false, reported, for a malformed path or a cell outside.
	bool parse_item_path(const String &p_path, int &r_floor, int &r_column, int &r_row, String &r_rest) const;
	void get_type_packs(const DVector<TypeEntry> &p_list, Variant &r_value) const;
	static void get_type_names(const DVector<TypeEntry> &p_list, Variant &r_value);
	Variant get_item_value(const String &p_path) const;
	Variant get_item_properties(const String &p_path) const;
	void set_item_value(const String &p_path, const Variant &p_value);
	void set_item_properties(const String &p_path, const Variant &p_value);
	void set_skybox_path(const String &p_path);
	// -1, with the table's report, for a name it does not hold.
	static int table_index(const Table<String, int> &p_table, const String &p_name);

	// Gameplay script.
	static bool is_allowed_script_path(const String &p_path);
	static bool is_precompiled(const String &p_path);

public:
	IOBJ_TYPE(Zennavold::Map, IAPI)
	virtual String get_name() const { return "Map"; }

	// Grid.
	int get_floor_count() const { return floor_count; }
	Floor *get_floor(int p_floor) const;
	int get_row_count() const;
	int get_column_count() const;
	float get_floor_height() const { return floor_height; }
	float get_cell_size() const { return cell_size; }
	// Counts outside 1..255 are refused, with a report, the level unchanged.
	void set_map_size(int p_floors, int p_columns, int p_rows);
	void set_cell(int p_floor, int p_column, int p_row, const Cell &p_cell);
	Cell get_cell(int p_floor, int p_column, int p_row) const;
	static void get_location(ItemMapPosition p_position, int &r_floor, int &r_column, int &r_row);
	Matrix4 get_position_for_item(int p_floor, int p_column, int p_row, int p_orientation) const;
	// The translation of get_position_for_item: the centre of the cell's
	// floor.
	Vector3 get_item_origin(int p_floor, int p_column, int p_row) const;
	void set_id(int p_id) { id = p_id; }
	int get_id() const { return id; }
	void set_next_level_id(int p_id) { next_level_id = p_id; }
	int get_next_level_id() const { return next_level_id; }
	void set_map_data(MapData *p_map_data) { map_data.set(p_map_data); }
	MapData *get_map_data() const { return map_data.get(); }
	const Edit &get_edit_data() const { return edit; }
	const ItemMap &get_item_map() const { return item_map; }

	// Editor state.
	void set_edit_mode(bool p_mode);
	bool is_edit_mode() const { return edit.edit_mode; }
	void set_highlight(bool p_highlight);
	bool is_highlight() const { return edit.highlight; }
	void edit_set_current_cell(int p_floor, int p_column, int p_row, int p_cursor_width, int p_cursor_height);
	void edit_set_selection(int p_floor, int p_start_column, int p_start_row, int p_end_column, int p_end_row);
	void edit_set_active_level(int p_level);
	void edit_set_floors_visible(int p_below, int p_above);
	void edit_set_grid_color(const Color &p_color) { edit.grid_color = p_color; }
	void edit_set_cursor_color(const Color &p_color) { edit.cursor_color = p_color; }
	void edit_set_selection_color(const Color &p_color) { edit.selection_color = p_color; }
	void edit_set_floor_materials(const IRef<Material> &p_below, const IRef<Material> &p_above);
	void edit_set_current_floor_material(const IRef<Material> &p_material) { edit.current_floor_material = p_material; }
	void edit_set_current_cell_material(const IRef<Material> &p_material) { edit.current_cell_material = p_material; }
	void edit_set_grid_material(const IRef<Material> &p_material) { edit.grid_material = p_material; }
	void edit_set_cursor_material(const IRef<Material> &p_material) { edit.cursor_material = p_material; }
	void edit_set_grid_texture(const IRef<Texture> &p_texture) { edit.grid_texture = p_texture; }
	void edit_set_grid_visible(bool p_visible) { edit.grid_visible = p_visible; }
	void edit_set_path_visible(bool p_visible) { edit.path_visible = p_visible; }
	bool edit_is_grid_visible() const { return edit.grid_visible; }
	int edit_get_total_used_points() const { return edit.total_used_points; }
	void notify_items();

	// Items.
	// Attaches the items placed while there was no parent, in key order.
	void set_item_parent(const IRef<Node> &p_parent);
	IRef<Node> get_item_parent() const { return item_parent; }
	void add_item(int p_floor, int p_column, int p_row, const Item &p_item, const Variant &p_param_names = Variant(), const Variant &p_param_values = Variant());
	void remove_item(int p_floor, int p_column, int p_row);
	bool has_item(int p_floor, int p_column, int p_row) const;
	Item get_item(int p_floor, int p_column, int p_row) const;
	void find_item_type(int p_object_id, int &r_floor, int &r_column, int &r_row) const;
	Vector3 find_item_pos(int p_object_id) const;
	// Empties the level, keeping its size, next id, sky, editor state and
	// type lists.
	void clear();

	// Bundles.
	void generate_bundles();
	void generate_bundle(int p_index);
	void generate_bundle_at(int p_floor, int p_row, int p_column);
	void request_bundle_refresh(int p_index);
	void request_bundle_refresh_at(int p_floor, int p_row, int p_column);
	// The marked bundles, or all when none exist.
	void refresh_bundles();
	int get_bundle_idx(int p_floor, int p_row, int p_column) const;
	void get_bundle_pos(int p_index, int &r_floor, int &r_row, int &r_column) const;
	const DVector<BundleBlock> &get_bundles() const { return bundles; }
	// Stamps the bundle as drawn in the level renderer's pass p_pass.
	void set_bundle_last_pass(int p_index, int p_pass);
	int get_bundle_size_cr() const { return bundle_size_cr; }
	int get_bundle_size_floor() const { return bundle_size_floor; }
	IRef<Material> bundle_material;

	// Properties and level file.
	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	// Reads a stream with object tags refused: a level is data.
	Error deserialize(Deserializer *p_deserializer) override;
	// As deserialize, from a whole stream in memory; a stream that ends
	// early or holds a refused value is invalid data.
	Error deserialize_bytes(const DVector<Uint8> &p_bytes);
	Error serialize_to_file(String p_path);
	// Reads the file whole, then its stream, then builds the bundles.
	Error load_from_file(String p_path);

	// Gameplay script and sky.
	// Loads only a plain "script://" name ending ".lua" whose file is
	// source text; anything else is reported and leaves no script.
	void set_gameplay_script(const String &p_path);
	IRef<IAPI> get_game_iapi() const { return game_instance; }
	// A null scene only detaches the old sky.
	void set_skybox(const IRef<SceneNode> &p_scene);
	IRef<SceneNode> get_skybox() const { return skybox; }
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;

	Map(const Map &) = delete;
	Map &operator=(const Map &) = delete;
	explicit Map(float p_floor_height = DEFAULT_FLOOR_HEIGHT, float p_cell_size = DEFAULT_CELL_SIZE, int p_floors = DEFAULT_FLOORS, int p_columns = Floor::DEFAULT_COLUMNS, int p_rows = Floor::DEFAULT_ROWS);
	~Map() override;
};

} // namespace Zennavold

#endif
