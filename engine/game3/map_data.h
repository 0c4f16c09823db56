#ifndef MAP_DATA_H
#define MAP_DATA_H

// The catalogue of floor themes and the content packs that supply them.

#include "collision/volume.h"
#include "render/mesh.h"
#include "render/texture.h"
#include "types/dvector.h"

namespace Zennavold {

// One floor theme: everything about a kind of floor block that a cell,
// which stores only the theme number, does not. A copy shares the four
// referenced objects.
struct FloorThemeModel {
	enum {
		FLOOR_LOD_DIVISOR = 16 // tiles per side of the floor LOD texture
	};

	int content_pack = 0; // position of the theme's pack in the pack list
	int floor_index = 0; // the theme's number within its pack
	int floor_type = 0; // TYPE_BOX, TYPE_HALF_BLOCK, TYPE_FLOOR or TYPE_FLOOR_NONE
	int lod_texture_index = 0; // tile: column index % 16, row index / 16
	IRef<Mesh> model;
	IRef<Mesh> lod;
	IRef<Mesh> editor_model;
	IRef<Volume> volume; // one block, in cell-local coordinates
	Color color = Color(0, 0, 0, 255);
};

// One entry of the pack list.
struct ContentPack {
	IRef<IAPI> pack; // any engine object describing the pack
	int floor_index = 0; // global number of the pack's first theme
};

// The process-wide catalogue. Themes are numbered densely from 0 and stay
// valid until clear(); a pack's themes follow its floor_index. The records
// live in one heap array made with the object; only 0..last_floor hold
// themes, and record MAX_FLOORS - 1 is never filled.
class MapData {
public:
	enum {
		MAX_FLOORS = 16384
	};

private:
	static MapData *singleton;

	FloorThemeModel *records = nullptr; // MAX_FLOORS records, owned
	FloorThemeModel default_record; // answered for a bad theme; never changed
	DVector<ContentPack> packs;
	int last_floor = -1; // highest theme number in use; -1 when none
	IRef<Texture> floor_lod; // null without a renderer

	void load_floor_lod();

public:
	static MapData *get_singleton() { return singleton; }

	// Appends a pack whose first theme is the next theme to be added.
	void add_content_pack(const IRef<IAPI> &p_pack);
	int get_content_pack_count() const { return packs.size(); }
	IRef<IAPI> get_content_pack(int p_which) const;
	// The floor_index of the first entry holding the same object (both
	// empty counts as the same); -1 when none.
	int get_pack_index(const IRef<IAPI> &p_pack) const;
	int get_floor_index(int p_pack, int p_index) const;
	// The new theme's number, or -1 when the catalogue is full.
	int add_floor(const FloorThemeModel &p_floor);
	int get_floor_count() const { return last_floor + 1; }
	// A theme out of range is reported and answered with a default record,
	// so callers always get empty meshes and volume.
	const FloorThemeModel &get_floor(int p_theme) const;
	IRef<Texture> get_floor_lod() const { return floor_lod; }
	// Forgets every theme; the packs and the LOD texture stay.
	void clear();

	MapData(const MapData &) = delete;
	MapData &operator=(const MapData &) = delete;
	MapData();
	// Clears the singleton when this is it.
	~MapData();
};

} // namespace Zennavold

#endif
