/*
 * Stores floor themes in a fixed array and hands them out by number, beside the packs they belong
 * to. A pack must be added before its themes, since it takes the next free number as its start.
 * Adding, reading and clearing all go by last_floor.
 */
#include "game3/map_data.h"

#include "render/renderer.h"
#include "types/script_detach.h"

namespace Zennavold {

MapData *MapData::singleton = nullptr;

MapData::MapData() {
	records = memnew_arr(FloorThemeModel, MAX_FLOORS);
	load_floor_lod();
	// The records exist by now, so a second object still holds themes but does not become the
	// singleton.
	ERR_FAIL_COND(singleton != 0);
	singleton = this;
}

MapData::~MapData() {
	script_detach(this);
	clear();
	floor_lod.unref();
	if (records)
		memdelete_arr(records);
	if (singleton == this)
		singleton = nullptr;
}

// A failed load leaves the texture as the texture leaves it; a level can
// be edited and saved without its picture.
void MapData::load_floor_lod() {
	Renderer *renderer = Renderer::get_singleton();
	if (!renderer)
		return;
	floor_lod = renderer->create_texture();
	if (!floor_lod.is_null())
		floor_lod->load(String("res://textures/floor_lod.png"), Texture::FLAGS_DEFAULT);
}

void MapData::add_content_pack(const IRef<IAPI> &p_pack) {
	ContentPack entry;
	entry.pack = p_pack;
	entry.floor_index = last_floor + 1;
	packs.push_back(entry);
}

IRef<IAPI> MapData::get_content_pack(int p_which) const {
	ERR_FAIL_INDEX_V(p_which, packs.size(), IRef<IAPI>());
	return packs[p_which].pack;
}

int MapData::get_pack_index(const IRef<IAPI> &p_pack) const {
	for (int i = 0; i < packs.size(); i++) {
		ContentPack entry = packs[i];
		if (entry.pack.get_shared() == p_pack.get_shared())
			return entry.floor_index;
	}
	return -1;
}

int MapData::get_floor_index(int p_pack, int p_index) const {
	ERR_FAIL_INDEX_V(p_pack, packs.size(), -1);
	// A pack starting at 5 gives 7 for index 2; the sum is not checked here.
	return packs[p_pack].floor_index + p_index;
}

int MapData::add_floor(const FloorThemeModel &p_floor) {
	ERR_FAIL_COND_V(!records, -1);
	// The last number given is 16382; the next try compares 16383 with 16383 and returns -1.
	ERR_FAIL_COND_V(last_floor + 1 >= MAX_FLOORS - 1, -1);
	last_floor++;
	records[last_floor] = p_floor;
	return last_floor;
}

const FloorThemeModel &MapData::get_floor(int p_theme) const {
	ERR_FAIL_INDEX_V(p_theme, last_floor+1, default_record);
	return records[p_theme];
}

void MapData::clear() {
	// Overwriting a record drops its references to the meshes and volume, while the array stays
	// for reuse.
	for (int i = 0; i <= last_floor; i++)
		records[i] = FloorThemeModel();
	last_floor = -1;
}

} // namespace Zennavold
