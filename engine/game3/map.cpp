/*
 * Keeps a level's cells, placed items and editor state in step with each other and with the
 * geometry bundles. Cells live in an array of owned floors, items in a map keyed by packed
 * position, and the items' scenes under a parent node that may be set later than the items.
 * Writing a cell marks the bundles around it for rebuilding, while a change of size or edit mode
 * empties the bundle array, which must then be generated anew. The editor setters write one shared
 * struct, and some of them then tell the item scenes that it changed.
 */
#include "game3/map.h"

#include <cmath>

namespace Zennavold {

Map::Map(float p_floor_height, float p_cell_size, int p_floors, int p_columns, int p_rows) :
		floor_height(p_floor_height), cell_size(p_cell_size) {
	map_data.set(MapData::get_singleton());
	// A refused size leaves a map with no floors: floor_count stays 0, and the row and column
	// counts read 0 with a report.
	ERR_FAIL_COND(p_floors <1 || p_floors>0xFF);
	set_map_size(p_floors, p_columns, p_rows);
}

// The item scenes and the sky stay where they are in the scene tree.
Map::~Map() {
	free_floors();
}

// Resetting the pointer and the count makes a second call harmless, as well as a call on a map
// that never got floors.
void Map::free_floors() {
	for (int i = 0; i < floor_count; i++)
		memdelete(floors[i]);
	if (floors)
		memdelete_arr(floors);
	floors = nullptr;
	floor_count = 0;
}

// The counts are refused up front: a level file names them, and a huge
// one would exhaust memory.
void Map::set_map_size(int p_floors, int p_columns, int p_rows) {
	ERR_FAIL_COND(p_floors < 1 || p_floors > MAX_GRID_SIZE);
	ERR_FAIL_COND(p_columns < 1 || p_columns > MAX_GRID_SIZE);
	ERR_FAIL_COND(p_rows < 1 || p_rows > MAX_GRID_SIZE);
	free_floors();
	// Bundle indices are computed from the row and column counts, so old bundles would answer for
	// the wrong cells after a resize.
	bundles.clear();
	floors = memnew_arr(Floor *, p_floors);
	// free_floors has already set the count to 0, so stopping here leaves an empty map and not a
	// count without floors.
	ERR_FAIL_COND(!floors);
	for (int i = 0; i < p_floors; i++)
		floors[i] = memnew(Floor(p_columns, p_rows));
	floor_count = p_floors;
}

// The map keeps ownership, and the pointer dies with the next accepted set_map_size.
Floor *Map::get_floor(int p_floor) const {
	ERR_FAIL_INDEX_V(p_floor, floor_count, nullptr);
	return floors[p_floor];
}

int Map::get_row_count() const {
	ERR_FAIL_COND_V(floor_count<=0, 0);
	return floors[0]->get_row_count();
}

int Map::get_column_count() const {
	ERR_FAIL_COND_V(floor_count<=0, 0);
	return floors[0]->get_column_count();
}

void Map::set_cell(int p_floor, int p_column, int p_row, const Cell &p_cell) {
	ERR_FAIL_INDEX(p_floor, floor_count);
	Floor *floor = floors[p_floor];
	floor->set_cell(p_column, p_row, p_cell);
	// Only cells inside are passed on, as is_bundle_cell would report the others. Note the change
	// of order: bundle calls take the row before the column.
	if (p_column >= 0 && p_column < floor->get_column_count() && p_row >= 0 && p_row < floor->get_row_count())
		request_bundle_refresh_at(p_floor, p_row, p_column);
}

Cell Map::get_cell(int p_floor, int p_column, int p_row) const {
	ERR_FAIL_INDEX_V(p_floor, floor_count, Cell());
	return floors[p_floor]->get_cell(p_column, p_row);
}

// Each coordinate fills one byte: key 0x030201 is floor 1, column 2, row 3. This has to agree with
// the packing in make_item_position.
void Map::get_location(ItemMapPosition p_position, int &r_floor, int &r_column, int &r_row) {
	r_floor = p_position & 255;
	r_column = (p_position >> 8) & 255;
	r_row = (p_position >> 16) & 255;
}

// Quarter turns are exact: x goes to (cos a, 0, -sin a), z to (sin a, 0, cos a).
Matrix4 Map::get_position_for_item(int p_floor, int p_column, int p_row, int p_orientation) const {
	static const real_t cosines[4] = { 1, 0, -1, 0 };
	static const real_t sines[4] = { 0, 1, 0, -1 };
	// The % operator keeps the sign in C++, so -1 alone would index outside the tables; -1 + 4
	// gives turn 3, and 4 gives turn 0.
	int turn = ((p_orientation % 4) + 4) % 4;
	real_t c = cosines[turn], s = sines[turn];
	Matrix4 m;
	m.set_col(0, c, 0, -s, 0);
	m.set_col(2, s, 0, c, 0);
	m.set_translation(get_item_origin(p_floor, p_column, p_row));
	return m;
}

// Half a cell is added along x and z but nothing along y. With cells and floors of 2, floor 1,
// column 3, row 0 gives (7, 2, 1).
Vector3 Map::get_item_origin(int p_floor, int p_column, int p_row) const {
	return Vector3(p_column * cell_size + cell_size / 2, p_floor * floor_height, p_row * cell_size + cell_size / 2);
}

void Map::set_edit_mode(bool p_mode) {
	// The modes cut bundles to different heights, one floor in design and ten in play, so the old
	// array cannot be kept. The comparison has to precede the assignment.
	if (p_mode != edit.edit_mode)
		bundles.clear();
	edit.edit_mode = p_mode;
	notify_items();
}

void Map::set_highlight(bool p_highlight) {
	edit.highlight = p_highlight;
	notify_items();
}

// Stores the cursor as given, without a range check and without telling the item scenes.
void Map::edit_set_current_cell(int p_floor, int p_column, int p_row, int p_cursor_width, int p_cursor_height) {
	edit.current_floor = p_floor;
	edit.current_col = p_column;
	edit.current_row = p_row;
	edit.cursor_width = p_cursor_width;
	edit.cursor_height = p_cursor_height;
}

// The corners are kept in the order given, so the start may lie past the end.
void Map::edit_set_selection(int p_floor, int p_start_column, int p_start_row, int p_end_column, int p_end_row) {
	edit.selection_floor = p_floor;
	edit.selection_start_col = p_start_column;
	edit.selection_start_row = p_start_row;
	edit.selection_end_col = p_end_column;
	edit.selection_end_row = p_end_row;
}

void Map::edit_set_active_level(int p_level) {
	edit.active_level = p_level;
	notify_items();
}

void Map::edit_set_floors_visible(int p_below, int p_above) {
	edit.floors_below_count = p_below;
	edit.floors_above_count = p_above;
	notify_items();
}

void Map::edit_set_floor_materials(const IRef<Material> &p_below, const IRef<Material> &p_above) {
	edit.material_floor_below = p_below;
	edit.material_floor_above = p_above;
}

// The scenes read the editor state themselves. A scene may remove items
// while it is told, so each key is looked up again.
void Map::notify_items() {
	if (item_parent.is_null())
		return;
	// The keys are copied first because a removal during the calls would shift the entries under
	// an index into item_map.
	Vector<ItemMapPosition> keys;
	keys.resize(item_map.size());
	for (int i = 0; i < item_map.size(); i++)
		keys[i] = item_map.get(i).key;
	for (int i = 0; i < keys.size(); i++) {
		const Item *item = item_map.find(keys[i]);
		if (!item)
			continue;
		// This reference keeps the scene alive if it removes its own item during the call, which
		// would destroy the entry that item points to.
		IRef<MapItemScene> node = item->node;
		node->call("edit_mode_changed", List<Variant>());
	}
}

void Map::set_item_parent(const IRef<Node> &p_parent) {
	item_parent = p_parent;
	if (item_parent.is_null())
		return;
	// attach_item skips scenes that already have a parent, so items attached earlier stay with
	// their old one.
	for (int i = 0; i < item_map.size(); i++)
		attach_item(item_map.get(i).item);
}

void Map::attach_item(const Item &p_item) {
	if (item_parent.is_null() || !p_item.node->get_parent().is_null())
		return;
	item_parent->add_child(p_item.node);
}

void Map::add_item(int p_floor, int p_column, int p_row, const Item &p_item, const Variant &p_param_names, const Variant &p_param_values) {
	ItemMapPosition key = make_item_position(p_floor, p_column, p_row);
	// Going through remove_item takes the old item's points off the total and detaches its scene,
	// which overwriting the entry would not do.
	if (item_map.has(key))
		remove_item(p_floor, p_column, p_row);
	ERR_FAIL_COND(!p_item.node);
	attach_item(p_item);
	p_item.node->set_map(this);
	item_map.set(key, p_item);
	p_item.node->set_local_matrix(get_position_for_item(p_floor, p_column, p_row, p_item.orientation));
	p_item.node->set_position(p_floor, p_column, p_row, p_item.orientation);
	Variant::Type names_type = p_param_names.get_type();
	// Parameters are applied after the scene has its map, matrix and position. Names that are not
	// an array mean there are none.
	if (names_type == Variant::STRING_ARRAY || names_type == Variant::VARIANT_ARRAY) {
		ERR_FAIL_COND(p_param_values.get_type() != Variant::VARIANT_ARRAY);
		ERR_FAIL_COND(p_param_values.size() != p_param_names.size());
		set_item_params(p_item, p_param_names, p_param_values);
	}
	edit.total_used_points += p_item.points;
}

// Pairs names and values by index, relying on the caller to have checked that both arrays are
// equally long.
void Map::set_item_params(const Item &p_item, const Variant &p_names, const Variant &p_values) {
	for (int i = 0; i < p_names.size(); i++)
		p_item.node->set(p_names.array_get(i).get_string(), p_values.array_get(i));
}

void Map::remove_item(int p_floor, int p_column, int p_row) {
	ItemMapPosition key = make_item_position(p_floor, p_column, p_row);
	const Item *stored = item_map.find(key);
	if (!stored)
		return;
	// The copy holds the scene and its points on its own, so nothing below depends on the map
	// entry staying in place.
	Item item = *stored;
	edit.total_used_points -= item.points;
	item.node->set("script", Variant(""));
	IRef<Node> parent = item.node->get_parent();
	if (!parent.is_null())
		parent->remove_child(item.node);
	item_map.erase(key);
}

bool Map::has_item(int p_floor, int p_column, int p_row) const {
	return item_map.has(make_item_position(p_floor, p_column, p_row));
}

Item Map::get_item(int p_floor, int p_column, int p_row) const {
	const Item *item = item_map.find(make_item_position(p_floor, p_column, p_row));
	return item ? *item : Item();
}

void Map::find_item_type(int p_object_id, int &r_floor, int &r_column, int &r_row) const {
	// Set before the id check, so a refused id and one that no item has both leave -1 in all
	// three.
	r_floor = r_column = r_row = -1;
	ERR_FAIL_COND(p_object_id == -1);
	for (int i = 0; i < item_map.size(); i++) {
		const ItemMap::Entry &entry = item_map.get(i);
		if (entry.item.node->get_ID() == p_object_id) {
			get_location(entry.key, r_floor, r_column, r_row);
			return;
		}
	}
}

// Reads the scene's global position, which differs from get_item_origin if the parent or the scene
// itself has been moved. An unknown id gives a default Vector3, which a caller cannot tell from a
// real position.
Vector3 Map::find_item_pos(int p_object_id) const {
	int floor, column, row;
	find_item_type(p_object_id, floor, column, row);
	if (floor == -1)
		return Vector3();
	const Item *item = item_map.find(make_item_position(floor, column, row));
	return item->node->get_global_matrix().get_translation();
}

void Map::clear() {
	set_gameplay_script("");
	for (int f = 0; f < floor_count; f++)
		for (int r = 0; r < get_row_count(); r++)
			floors[f]->get_row(r)->clear();
	// Emptied before the scenes are detached, so a lookup made during the removals finds no item.
	item_map.clear();
	if (!item_parent.is_null()) {
		// Runs backwards so that removing a child does not shift those still to come. Every child
		// of the parent goes, whether or not it belongs to an item.
		for (int i = item_parent->get_child_count() - 1; i >= 0; i--) {
			IRef<Node> child = item_parent->get_child_by_index(i);
			item_parent->remove_child(child);
			child->set("script", Variant());
		}
	}
	id = -1;
	// The items did not pass through remove_item, so their points are dropped here in one go.
	edit.total_used_points = 0;
	name = description = song = String();
	bundles.clear();
}

} // namespace Zennavold
