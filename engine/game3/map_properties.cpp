// A level's properties: its schema, and through it the level file.
#include "game3/map.h"

#include "fileio/deserializer_buffer.h"
#include "fileio/iapi_db.h"
#include "fileio/serializer_file.h"
#include "os/file_access.h"
#include "types/dvector_lock.h"
#include "types/iapi/iapi_persist.h"
#include "types/mem_owner.h"

namespace Zennavold {

namespace {

// A grid count read from a float; anything not in 1..255 (NaN included)
// becomes 0, which set_map_size refuses.
int grid_count(real_t p_value) {
	// The range is tested before the cast, since converting a NaN or a float too large for int is
	// undefined. 100.7 becomes 100, while 0.5 and 255.5 become 0.
	return p_value >= 1 && p_value <= Map::MAX_GRID_SIZE ? int(p_value) : 0;
}

// The decimal number at p_from, or -1 when there is none or it is too
// large to be a position.
Sint64 parse_number(const String &p_text, int p_from, int &r_end) {
	Sint64 value = 0;
	r_end = p_from;
	// The limit is tested before each digit, so value is at most 4294967295 when multiplied by ten
	// and cannot overflow 64 bits. One digit more ends the loop and gives -1.
	while (r_end < p_text.length() && p_text[r_end] >= '0' && p_text[r_end] <= '9' && value <= 0xFFFFFFFF)
		value = value * 10 + (p_text[r_end++] - '0');
	return r_end == p_from || value > 0xFFFFFFFF ? -1 : value;
}

// The n of "floor/<n>"; -1 when the rest is not a plain number.
int floor_number(const String &p_path) {
	int end;
	// 6 is the length of "floor/". "floor/12" ends at 8, its full length, and gives 12;
	// "floor/12x" stops at the x and gives -1, as does "floor/" with no digits.
	Sint64 number = parse_number(p_path, 6, end);
	return end == p_path.length() && number <= 0x7FFFFFFF ? int(number) : -1;
}

bool is_name_list(const Variant &p_value) {
	return p_value.get_type() == Variant::STRING_ARRAY || p_value.get_type() == Variant::VARIANT_ARRAY;
}

bool list_has(const Variant &p_names, const String &p_name) {
	for (int i = 0; i < p_names.size(); i++)
		if (p_names.array_get(i).get_string() == p_name)
			return true;
	return false;
}

Variant string_array(const DVector<String> &p_values) {
	Variant value;
	value.set_string_array(p_values);
	return value;
}

IAPIRef load_stored(ObjID p_id, const IAPIRef &p_instance = IAPIRef()) {
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ERR_FAIL_COND_V(!persist, IAPIRef());
	return persist->load(p_id, p_instance);
}

ObjID stored_id(const String &p_path) {
	IAPI_DB *db = IAPI_DB::get_singleton();
	return db ? db->get_ID(p_path) : ObjID(OBJ_INVALID_ID);
}

} // namespace

// The order matters when the values are set back in turn. The size makes the grid, cp_index fills
// the packs that the type packs point into, the type packs size the lists that the names fill, and
// cells and items refer to those lists.
void Map::get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::VECTOR3, "size"));
	p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "cp_index"));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "floor_cp_index"));
	p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "floor_name_index"));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "item_cp_index"));
	p_list->push_back(PropertyInfo(Variant::STRING_ARRAY, "item_name_index"));
	for (int i = 0; i < floor_count; i++)
		if (!floors[i]->is_empty())
			p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "floor/" + String::num(i)));
	// Each item's value comes before its properties, because set_item_properties needs the item to
	// be placed already.
	for (int i = 0; i < item_map.size(); i++) {
		String path = "item/" + String::num(double(item_map.get(i).key));
		p_list->push_back(PropertyInfo(Variant::VARIANT_ARRAY, path));
		p_list->push_back(PropertyInfo(Variant::VARIANT_ARRAY, path + "/properties"));
	}
	p_list->push_back(PropertyInfo(Variant::STRING, "name"));
	p_list->push_back(PropertyInfo(Variant::STRING, "description"));
	p_list->push_back(PropertyInfo(Variant::STRING, "skybox"));
	p_list->push_back(PropertyInfo(Variant::STRING, "song"));
	p_list->push_back(PropertyInfo(Variant::STRING, "gameplay_script"));
	if (!game_instance.is_null())
		game_instance->get_property_list(p_list);
}

Variant Map::get(String p_path) const {
	// Stays nil for a path that nothing below recognises and for a floor without cells.
	Variant value;
	if (p_path == "size")
		value = Vector3(get_column_count(), floor_count, get_row_count());
	else if (p_path == "cp_index") {
		// Rebuilds the pack, floor type and item type lists from what the level holds now. The
		// other index properties, the cells and the item values read these lists without
		// rebuilding them, so cp_index has to be read first after an edit.
		rebuild_type_lists();
		DVector<String> names;
		names.resize(cp_list.size());
		for (int i = 0; i < cp_list.size(); i++)
			names.set(i, cp_list[i].name);
		value = string_array(names);
	} else if (p_path == "floor_cp_index")
		get_type_packs(floor_list, value);
	else if (p_path == "item_cp_index")
		get_type_packs(item_list, value);
	else if (p_path == "floor_name_index")
		get_type_names(floor_list, value);
	else if (p_path == "item_name_index")
		get_type_names(item_list, value);
	else if (p_path.find("floor/") == 0) {
		// A malformed number arrives as -1, which the index check refuses.
		int floor_num = floor_number(p_path);
		ERR_FAIL_INDEX_V(floor_num, floor_count, Variant());
		value = get_floor_cells(floor_num);
	} else if (p_path.find("item/") == 0)
		value = p_path.find("/", 5) < 0 ? get_item_value(p_path) : get_item_properties(p_path);
	else if (p_path == "name")
		value = name;
	else if (p_path == "description")
		value = description;
	else if (p_path == "song")
		value = song;
	else if (p_path == "gameplay_script")
		value = gameplay_script_path;
	else if (p_path == "skybox")
		value = skybox.is_null() ? String() : scene_path_of(skybox);
	else if (!game_instance.is_null())
		value = game_instance->get(p_path);
	return value;
}

void Map::set(String p_path, const Variant &p_value) {
	if (p_path == "size") {
		// The vector is (columns, floors, rows), as get() builds it, while set_map_size takes the
		// floors first: (100, 3, 50) becomes 3, 100, 50.
		Vector3 size = p_value.get_vector3();
		set_map_size(grid_count(size.y), grid_count(size.x), grid_count(size.z));
	} else if (p_path == "cp_index")
		set_cp_index(p_value);
	else if (p_path == "floor_cp_index")
		set_type_packs(floor_list, floor_table, p_value);
	else if (p_path == "item_cp_index")
		set_type_packs(item_list, item_table, p_value);
	else if (p_path == "floor_name_index")
		set_type_names(floor_list, floor_table, p_value);
	else if (p_path == "item_name_index")
		set_type_names(item_list, item_table, p_value);
	else if (p_path.find("floor/") == 0) {
		// Nil is what get() gives for a floor without cells; the floor is left as it is.
		if (p_value.is_nil())
			return;
		int floor_num = floor_number(p_path);
		ERR_FAIL_INDEX(floor_num, get_floor_count());
		set_floor_cells(floor_num, p_value);
	} else if (p_path.find("item/") == 0) {
		// The search starts behind "item/", so a further slash tells "item/197121/properties" from
		// "item/197121".
		if (p_path.find("/", 5) < 0)
			set_item_value(p_path, p_value);
		else
			set_item_properties(p_path, p_value);
	} else if (p_path == "name")
		name = p_value.get_string();
	else if (p_path == "description")
		description = p_value.get_string();
	else if (p_path == "song")
		song = p_value.get_string();
	else if (p_path == "skybox")
		set_skybox_path(p_value.get_string());
	else if (p_path == "gameplay_script")
		set_gameplay_script(p_value.get_string());
	else if (!game_instance.is_null())
		game_instance->set(p_path, p_value);
}

String Map::scene_path_of(const IRef<IAPI> &p_obj) const {
	IAPI_DB *db = IAPI_DB::get_singleton();
	ERR_FAIL_COND_V(!db || p_obj.is_null(), String());
	return db->get_path(p_obj->get_ID());
}

int Map::table_index(const Table<String, int> &p_table, const String &p_name) {
	const int *res = p_table.getptr(p_name);
	if (res)
		return *res;
	p_table.get(p_name); // the table reports the missing name
	return -1;
}

// Turns a theme number into the path of its scene by asking the pack that supplied it. Levels
// store this path because theme numbers depend on where a pack sits in the catalogue, and
// floor_type_theme turns it back into a number on load.
String Map::floor_theme_name(const Cell &p_cell) const {
	ERR_FAIL_COND_V(!map_data, String());
	const FloorThemeModel &theme = map_data->get_floor(p_cell.floor_theme);
	IRef<IAPI> pack = map_data->get_content_pack(theme.content_pack);
	ERR_FAIL_COND_V(pack.is_null(), String());
	IRef<IAPI> scene = pack->get("floors/" + String::num(theme.floor_index) + "/scene").get_IOBJ();
	return scene_path_of(scene);
}

String Map::listed_theme_name(const Cell &p_cell) const {
	// One lookup serves all cells of a theme. An empty path from a failed lookup is kept too, so
	// the failure is reported once until rebuild_floor_list clears the cache.
	const String *listed = floor_theme_paths.getptr(p_cell.floor_theme);
	if (listed)
		return *listed;
	String path = floor_theme_name(p_cell);
	floor_theme_paths.set(p_cell.floor_theme, path);
	return path;
}

// The type index keeps its 16 bits, so a missing name (-1) reads back as
// out of range instead of spilling into the column.
int Map::encode_cell_word(const Cell &p_cell) const {
	// From the top: 8 bits column, 16 bits type index, 6 bits flags, 2 bits orientation. Column 3,
	// type 2, flags 1 and orientation 2 give 50331648 + 512 + 4 + 2 = 50332166. The type must be
	// in floor_table, so rebuild_floor_list has to run first.
	int index = table_index(floor_table, listed_theme_name(p_cell));
	return int(Uint32(p_cell.col) << 24 | Uint32(index & 0xFFFF) << 8 | Uint32(p_cell.floor_flags) << 2 | p_cell.floor_orientation);
}

// A floor type resolves to the same theme for every cell of a load, so
// its pack is asked once.
int Map::floor_type_theme(int p_type) const {
	ERR_FAIL_INDEX_V(p_type, floor_list.size(), -1);
	TypeEntry entry = floor_list[p_type];
	if (entry.theme != -1)
		return entry.theme;
	IRef<IAPI> cp = entry.content_pack;
	ERR_FAIL_COND_V(!cp, -1);
	ERR_FAIL_COND_V(!map_data, -1);
	List<Variant> args;
	args.push_back(entry.name);
	// The pack's place in the catalogue plus the floor's index within the pack: 40 and 3 give
	// theme 43.
	int theme = map_data->get_pack_index(cp) + cp->call("get_floor_index", args).get_int();
	// FLOOR_EMPTY itself is refused because a cell with that theme would count as empty.
	ERR_FAIL_COND_V(theme < 0 || theme >= Cell::FLOOR_EMPTY, -1);
	// Only a resolved theme is remembered; a failed type is tried, and reported, again on the next
	// call.
	entry.theme = theme;
	floor_list.set(p_type, entry);
	return theme;
}

Cell Map::decode_cell_word(int p_word, int p_theme) {
	Cell cell;
	// A type that did not resolve gives the default, empty cell, which no row stores.
	if (p_theme < 0)
		return cell;
	cell.floor_theme = Uint16(p_theme);
	cell.col = Uint8(Uint32(p_word) >> 24);
	cell.floor_flags = (p_word >> 2) & 63;
	cell.floor_orientation = p_word & 3;
	return cell;
}

// Writes each non-empty row as its number, its cell count and one word per cell. Three cells in
// row 0 and one in row 4 make (3 + 2) + (1 + 2) = 8 words: 0, 3, three cells, 4, 1, one cell. The
// first pass adds up the size so that the array is allocated once.
Variant Map::get_floor_cells(int p_floor) const {
	const Floor *floor = floors[p_floor];
	int total = 0;
	for (int r = 0; r < floor->get_row_count(); r++) {
		int cells = floor->get_row(r)->size();
		total += cells ? cells + 2 : 0;
	}
	if (total == 0)
		return Variant();
	DVector<int> words;
	words.resize(total);
	int curr = 0;
	for (int r = 0; r < floor->get_row_count(); r++) {
		const Row &row = *floor->get_row(r);
		if (row.size() == 0)
			continue;
		words.set(curr++, r);
		words.set(curr++, row.size());
		for (int c = 0; c < row.size(); c++)
			words.set(curr++, encode_cell_word(row[c]));
	}
	// Both passes must agree, or the array would hold words that were not written.
	ERR_FAIL_COND_V(curr != total, Variant());
	Variant value;
	value.set_int_array(words);
	return value;
}

// Each count is checked against what remains before it is used, so a
// short or hostile array stops at its end.
void Map::set_floor_cells(int p_floor, const Variant &p_value) {
	ERR_FAIL_COND(p_value.get_type() != Variant::INT_ARRAY);
	ERR_FAIL_INDEX(p_floor, floor_count);
	Floor *floor = floors[p_floor];
	DVector<int> words = p_value.get_int_array();
	int size = words.size();
	DVectorReadLock<int> lock(words);
	const int *data = lock.ptr();
	DVector<Cell> staged; // one row's cells, decoded before they are stored
	// The theme of each floor type met so far, so that a cell costs no
	// lookup in the type list; -2 for a type not met yet.
	Vector<int> theme_of_type;
	if (theme_of_type.resize(floor_list.size()) != OK)
		return;
	const int types = theme_of_type.size();
	for (int i = 0; i < types; i++)
		theme_of_type[i] = -2;
	for (int curr = 0; curr < size;) {
		// curr + 2 is an end position, not an index that is read, hence the size plus one. With 8
		// words, curr at 6 passes because 8 < 9; curr at 7 fails before data[8] is touched.
		ERR_FAIL_INDEX(curr+2, p_value.size()+1);
		int row = data[curr], col_count = data[curr + 1];
		curr += 2;
		if (col_count < 0) { // a negative count would read backwards
			ERR_PRINT("Index curr + col_count out of size (p_value.size()+1).");
			return;
		}
		ERR_FAIL_INDEX(curr + col_count, p_value.size()+1);
		// staged grows to the longest row so far and is reused, so it may hold leftovers of an
		// earlier row past col_count.
		if (staged.size() < col_count && staged.resize(col_count) != OK)
			return;
		// Lives for one row, so it is released before the next row may resize staged.
		DVectorWriteLock<Cell> cells(staged);
		if (!cells.ptr())
			return;
		for (int i = 0; i < col_count; i++) {
			int type = (data[curr + i] >> 8) & 0xFFFF;
			// A type past the end of the list goes to floor_type_theme as well, which reports it
			// and gives -1.
			int theme = type < types ? theme_of_type[type] : floor_type_theme(type);
			// -2 means not asked yet, -1 asked and failed. Keeping them apart makes a listed type
			// that fails resolve, and report, once per floor rather than once per cell.
			if (theme == -2)
				theme = theme_of_type[type] = floor_type_theme(type);
			cells.ptr()[i] = decode_cell_word(data[curr + i], theme);
		}
		// The cells are merged into whatever the row already holds. A row number outside the floor
		// is refused there, cell by cell.
		floor->set_row_cells(row, cells.ptr(), col_count);
		curr += col_count;
	}
}

void Map::append_pack(const IRef<IAPI> &p_pack) const {
	String path = scene_path_of(p_pack);
	if (cp_table.has(path))
		return;
	PackEntry entry;
	entry.name = path;
	entry.content_pack = p_pack;
	// Taken before push_back, the size is the index the new entry will get.
	cp_table.set(path, cp_list.size());
	cp_list.push_back(entry);
}

void Map::rebuild_floor_list() const {
	floor_list.clear();
	floor_table.clear();
	// Paths cached earlier may no longer match the catalogue, so they are looked up afresh.
	floor_theme_paths.clear();
	for (int f = 0; f < floor_count; f++) {
		const Floor *floor = floors[f];
		for (int r = 0; r < floor->get_row_count(); r++) {
			const Row &row = *floor->get_row(r);
			for (int c = 0; c < row.size(); c++) {
				Cell cell = row[c];
				String path = listed_theme_name(cell);
				// Types are numbered in the order they first appear by floor, row and column, and
				// that number goes into the cell words. Two themes with the same scene path share
				// one type.
				if (floor_table.has(path))
					continue;
				TypeEntry entry;
				entry.name = path;
				entry.content_pack = map_data->get_content_pack(map_data->get_floor(cell.floor_theme).content_pack);
				floor_table.set(path, floor_list.size());
				floor_list.push_back(entry);
			}
		}
	}
}

void Map::rebuild_item_list() const {
	item_list.clear();
	item_table.clear();
	for (int i = 0; i < item_map.size(); i++) {
		const Item &item = item_map.get(i).item;
		// An item type is told by the scene path of its node; the first item with that path
		// supplies the pack.
		String path = scene_path_of(item.node);
		if (item_table.has(path))
			continue;
		TypeEntry entry;
		entry.name = path;
		entry.content_pack = item.content_pack;
		item_table.set(path, item_list.size());
		item_list.push_back(entry);
	}
}

// The items' packs are listed before the floors'.
void Map::rebuild_type_lists() const {
	rebuild_floor_list();
	rebuild_item_list();
	cp_list.clear();
	cp_table.clear();
	// With items from pack A and floors from B and A, the list becomes A, B, and the floor types
	// then store 1 and 0. append_pack skips a path already listed.
	for (int i = 0; i < item_list.size(); i++)
		append_pack(item_list[i].content_pack);
	for (int i = 0; i < floor_list.size(); i++)
		append_pack(floor_list[i].content_pack);
}

// A variant holds no empty array: a level without floor or item types
// stores nil for the list, which reads back as an empty one.
void Map::get_type_packs(const DVector<TypeEntry> &p_list, Variant &r_value) const {
	if (p_list.size() == 0)
		return;
	DVector<int> packs;
	packs.resize(p_list.size());
	// Stores positions in cp_list rather than paths, so cp_list must already be rebuilt. Entry i
	// belongs to the same type as entry i of get_type_names.
	for (int i = 0; i < p_list.size(); i++)
		packs.set(i, table_index(cp_table, scene_path_of(p_list[i].content_pack)));
	r_value.set_int_array(packs);
}

void Map::get_type_names(const DVector<TypeEntry> &p_list, Variant &r_value) {
	if (p_list.size() == 0)
		return;
	DVector<String> names;
	names.resize(p_list.size());
	for (int i = 0; i < p_list.size(); i++)
		names.set(i, p_list[i].name);
	r_value.set_string_array(names);
}

// A pack the catalogue does not know yet registers itself.
void Map::set_cp_index(const Variant &p_value) {
	cp_table.clear();
	cp_list.clear();
	ERR_FAIL_COND(cp_list.resize(p_value.size()) != OK);
	for (int i = 0; i < p_value.size(); i++) {
		PackEntry ci;
		ci.name = p_value.array_get(i).get_string();
		ObjID cpid = stored_id(ci.name);
		// Stops at the first pack that cannot be found. The entries from there on keep their place
		// but have no pack, which floor_type_theme and set_item_value test for.
		ERR_FAIL_COND(cpid == -1);
		ci.content_pack = load_stored(cpid);
		ERR_FAIL_COND(!ci.content_pack);
		if (map_data && map_data->get_pack_index(ci.content_pack) == -1)
			ci.content_pack->call("load_map_data", List<Variant>());
		// Each pack keeps the position it had in the array, because the type packs refer to it by
		// that number.
		cp_list.set(i, ci);
		cp_table.set(ci.name, i);
	}
}

// Sizes the list and gives each type its pack, but no name yet; set_type_names must follow, as it
// fills existing entries and adds none.
void Map::set_type_packs(DVector<TypeEntry> &r_list, Table<String, int> &r_table, const Variant &p_value) {
	r_table.clear();
	r_list.clear();
	ERR_FAIL_COND(r_list.resize(p_value.size()) != OK);
	for (int i = 0; i < p_value.size(); i++) {
		int cpid = p_value.array_get(i).get_int();
		ERR_FAIL_INDEX(cpid, cp_list.size());
		TypeEntry entry;
		entry.content_pack = cp_list[cpid].content_pack;
		r_list.set(i, entry);
	}
}

void Map::set_type_names(DVector<TypeEntry> &r_list, Table<String, int> &r_table, const Variant &p_value) {
	// Stops at the shorter of the two, so surplus names are ignored and types without a name keep
	// an empty one.
	for (int i = 0; i < r_list.size() && i < p_value.size(); i++) {
		TypeEntry entry = r_list[i];
		entry.name = p_value.array_get(i).get_string();
		entry.theme = -1; // a new name resolves anew
		r_list.set(i, entry);
		r_table.set(entry.name, i);
	}
}

bool Map::parse_item_path(const String &p_path, int &r_floor, int &r_column, int &r_row, String &r_rest) const {
	int end;
	// 5 is the length of "item/". For floor 1, column 2 and row 3 the key is 1 + 512 + 196608, so
	// "item/197121/properties" gives 197121 and leaves "properties" in r_rest.
	Sint64 position = parse_number(p_path, 5, end);
	ERR_FAIL_COND_V(position == -1, false);
	ERR_FAIL_COND_V(end < p_path.length() && p_path[end] != '/', false);
	r_rest = end < p_path.length() ? p_path.substr(end + 1, p_path.length() - end - 1) : String();
	int floor, col, row;
	get_location(ItemMapPosition(position), floor, col, row);
	// The key holds eight bits per coordinate whatever the level's size, so each is checked
	// against the current grid.
	ERR_FAIL_INDEX_V(floor, floor_count, false);
	ERR_FAIL_INDEX_V(col, get_column_count(), false);
	ERR_FAIL_INDEX_V(row, get_row_count(), false);
	// Written last, so a refused path leaves the three coordinates untouched, though r_rest may
	// have changed.
	r_floor = floor, r_column = col, r_row = row;
	return true;
}

Variant Map::get_item_value(const String &p_path) const {
	int floor, column, row;
	String rest;
	if (!parse_item_path(p_path, floor, column, row, rest))
		return Variant();
	const Item *it = item_map.find(make_item_position(floor, column, row));
	ERR_FAIL_COND_V(it == item_map.end(), Variant());
	// A pair of the index in the item type list and the quarter turns, as set_item_value reads it.
	Variant value(Variant::VARIANT_ARRAY, 2);
	value.array_set(0, table_index(item_table, scene_path_of(it->node)));
	value.array_set(1, it->orientation);
	return value;
}

Variant Map::get_item_properties(const String &p_path) const {
	int floor, column, row;
	String rest;
	if (!parse_item_path(p_path, floor, column, row, rest))
		return Variant();
	const Item *it = item_map.find(make_item_position(floor, column, row));
	ERR_FAIL_COND_V(it == item_map.end(), Variant());
	// The item names its own saved properties. They are stored as alternating names and values, so
	// two properties make four elements; an item without such a list gives nil.
	Variant names = it->node->get("editable_values");
	if (!is_name_list(names) || rest != "properties" || names.size() == 0)
		return Variant();
	Variant value(Variant::VARIANT_ARRAY, 2 * names.size());
	for (int i = 0; i < names.size(); i++) {
		String property = names.array_get(i).get_string();
		value.array_set(2 * i, property);
		value.array_set(2 * i + 1, it->node->get(property));
	}
	return value;
}

void Map::set_item_value(const String &p_path, const Variant &p_value) {
	int floor, column, row;
	String rest;
	if (!parse_item_path(p_path, floor, column, row, rest))
		return;
	int ilid = p_value.array_get(0).get_int();
	ERR_FAIL_COND(!item_list[ilid].content_pack);
	TypeEntry entry = item_list[ilid];
	List<Variant> args;
	args.push_back(entry.name);
	// The pack must know the item before a scene is created for it; the index is also needed for
	// the points below.
	int item_index = entry.content_pack->call("get_item_index", args).get_int();
	ERR_FAIL_COND(item_index == -1);
	IRef<MapItemScene> scene = memnew(MapItemScene);
	ObjID scene_id = stored_id(entry.name);
	ERR_FAIL_COND(scene_id == -1);
	// Loads the stored scene into the new MapItemScene instead of creating a separate object.
	ERR_FAIL_COND(load_stored(scene_id, scene).is_null());
	Item item;
	item.orientation = p_value.array_get(1).get_int();
	item.node = scene;
	item.content_pack = entry.content_pack;
	// The cost is read from the pack, not from the level's value, so a changed pack changes what
	// the item costs.
	item.points = entry.content_pack->get("items/" + String::num(item_index) + "/points").get_int();
	add_item(floor, column, row, item);
}

// A level is data: it sets only what the item lists as editable.
void Map::set_item_properties(const String &p_path, const Variant &p_value) {
	int floor, column, row;
	String rest;
	if (!parse_item_path(p_path, floor, column, row, rest))
		return;
	const Item *it = item_map.find(make_item_position(floor, column, row));
	ERR_FAIL_COND(it == item_map.end());
	if (rest != "properties")
		return;
	// A counted reference keeps the node alive while its properties are set, even if the map entry
	// changes meanwhile.
	IRef<MapItemScene> node = it->node;
	Variant editable = node->get("editable_values");
	for (int i = 0; i < p_value.size(); i += 2) {
		String property = p_value.array_get(i).get_string();
		// A name without a value at the end of an odd-sized array is reported and skipped.
		ERR_CONTINUE(i + 1 >= p_value.size());
		// An unlisted property is skipped with a report, and the remaining pairs are still
		// applied.
		ERR_CONTINUE(!is_name_list(editable) || !list_has(editable, property));
		node->set(property, p_value.array_get(i + 1));
	}
}

// An empty path is a level without a sky, as saved.
void Map::set_skybox_path(const String &p_path) {
	if (p_path.empty()) {
		set_skybox(IRef<SceneNode>());
		return;
	}
	ObjID sbid = stored_id(p_path);
	ERR_FAIL_COND(sbid == -1);
	IAPIRef stored = load_stored(sbid);
	// Another kind of object becomes null here, so the next check reports it and the current sky
	// stays.
	IRef<SceneNode> sky = stored.is_null() || !stored->is_type("SceneNode") ? IRef<SceneNode>() : IRef<SceneNode>(stored);
	ERR_FAIL_COND(!sky);
	set_skybox(sky);
}

Error Map::deserialize(Deserializer *p_deserializer) {
	// The data may hold plain values but no embedded objects; packs, items and the sky are named
	// by path and loaded through load_stored.
	p_deserializer->set_allow_objects(false);
	return IAPI::deserialize(p_deserializer);
}

Error Map::serialize_to_file(String p_path) {
	MemOwner<FileAccess> file(FileAccess::create());
	ERR_FAIL_COND_V(!file, ERR_CANT_OPEN);
	Error err = file->open(p_path, FileAccess::WRITE);
	ERR_FAIL_COND_V(err != OK, err);
	// Declared after file, so it is destroyed before the file it writes to.
	Serializer_File serializer(file.get());
	return serialize(&serializer, PropertyInfo::USAGE_SERIALIZE);
}

Error Map::deserialize_bytes(const DVector<Uint8> &p_bytes) {
	DVectorReadLock<Uint8> bytes(p_bytes);
	DeserializerBuffer reader(bytes.ptr(), p_bytes.size());
	Error err = deserialize(&reader);
	// An error from deserialize is returned as it is. If that reports success but the reader ran
	// into an error, the result is ERR_INVALID_DATA, so broken data does not pass as a loaded
	// level.
	return err == OK && reader.get_error() ? ERR_INVALID_DATA : err;
}

// The file is read in one go: reading its values one by one from the file
// cost more than decoding them.
Error Map::load_from_file(String p_path) {
	DVector<Uint8> bytes;
	{
		// The block ends before decoding starts, which releases the write lock on bytes and frees
		// the file.
		MemOwner<FileAccess> file(FileAccess::create());
		ERR_FAIL_COND_V(!file, ERR_CANT_OPEN);
		Error err = file->open(p_path, FileAccess::READ);
		ERR_FAIL_COND_V(err != OK, err);
		ERR_FAIL_COND_V(bytes.resize_for_overwrite(file->get_len()), ERR_OUT_OF_MEMORY);
		DVectorWriteLock<Uint8> into(bytes);
		if (into.ptr())
			file->get_buffer(into.ptr(), bytes.size());
	}
	// The result is held back until generate_bundles has run, which also happens after a failed
	// read, since properties set before the error remain in the level.
	Error err = deserialize_bytes(bytes);
	generate_bundles();
	return err;
}

} // namespace Zennavold
