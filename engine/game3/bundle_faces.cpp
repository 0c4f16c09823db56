// The visible faces of one bundle's cells, found once and then emitted.
#include "game3/bundle_faces.h"

#include "game3/bundle_cells.h"
#include "game3/map.h"

namespace Zennavold {

namespace {

// The unit quad of each face (+x, +y, +z, -x, -y, -z), corners c0..c3,
// before the height step; the face's direction is the matching entry of
// face_directions.
const real_t face_corners[6][4][3] = {
	{ { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } },
	{ { 1, 1, -1 }, { 1, 1, 1 }, { -1, 1, 1 }, { -1, 1, -1 } },
	{ { -1, 1, 1 }, { 1, 1, 1 }, { 1, -1, 1 }, { -1, -1, 1 } },
	{ { -1, 1, -1 }, { -1, 1, 1 }, { -1, -1, 1 }, { -1, -1, -1 } },
	{ { 1, -1, 1 }, { 1, -1, -1 }, { -1, -1, -1 }, { -1, -1, 1 } },
	{ { 1, 1, -1 }, { -1, 1, -1 }, { -1, -1, -1 }, { 1, -1, -1 } },
};
const real_t face_directions[6][3] = {
	{ 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 }
};
// Tile coordinates of c0..c3, keeping a 5 % margin inside the tile.
const real_t tile_uvs[4][2] = { { 0.05, 0.05 }, { 0.95, 0.05 }, { 0.95, 0.95 }, { 0.05, 0.95 } };
// Each face is two triangles: c0 c1 c2, c2 c3 c0.
const int triangle_corners[6] = { 0, 1, 2, 2, 3, 0 };
const real_t TILE = 0.0625; // 1 / FLOOR_LOD_DIVISOR

static_assert(Map::BUNDLE_SIZE_CR_PLAY_MODE * Map::BUNDLE_SIZE_CR_PLAY_MODE * Map::BUNDLE_SIZE_FLOOR_PLAY_MODE <= BundleFaces::MAX_CELLS, "a play bundle fits");
static_assert(Map::BUNDLE_SIZE_CR_DESIGN_MODE * Map::BUNDLE_SIZE_CR_DESIGN_MODE * Map::BUNDLE_SIZE_FLOOR_DESIGN_MODE <= BundleFaces::MAX_CELLS, "a design bundle fits");
static_assert((Map::BUNDLE_SIZE_CR_PLAY_MODE + 2) * (Map::BUNDLE_SIZE_CR_PLAY_MODE + 2) * (Map::BUNDLE_SIZE_FLOOR_PLAY_MODE + 2) <= BundleFaces::MAX_RING_SLOTS, "a play bundle's ring fits");
static_assert((Map::BUNDLE_SIZE_CR_DESIGN_MODE + 2) * (Map::BUNDLE_SIZE_CR_DESIGN_MODE + 2) * (Map::BUNDLE_SIZE_FLOOR_DESIGN_MODE + 2) <= BundleFaces::MAX_RING_SLOTS, "a design bundle's ring fits");

int round_away(real_t p_value) {
	return int(p_value < 0 ? p_value - 0.5f : p_value + 0.5f);
}

// A type outside 0..3 counts as a box.
int checked_floor_type(int p_type) {
	if (p_type < 0 || p_type >= Map::FLOOR_TYPE_MAX) {
		ERR_PRINT("model has invalid floor type set, FIXME");
		return Map::TYPE_BOX;
	}
	return p_type;
}

// Whether a neighbour of type p_neighbour, p_step floors away (0 beside),
// covers the face of a block of type p_own; both types are checked.
bool face_hidden(int p_neighbour, int p_own, int p_step) {
	if (p_step == 0)
		return p_neighbour <= p_own;
	if (p_step == 1)
		return p_own == Map::TYPE_BOX && p_neighbour != Map::TYPE_FLOOR_NONE;
	if (p_step == -1)
		return p_neighbour == Map::TYPE_BOX;
	return false;
}

int height_divisor(int p_floor_type) {
	if (p_floor_type == Map::TYPE_HALF_BLOCK)
		return 2;
	return p_floor_type == Map::TYPE_FLOOR ? 10 : 1;
}

int block_corner_index(const real_t *p_unit) {
	return (p_unit[0] > 0) * 4 + (p_unit[1] > 0) * 2 + (p_unit[2] > 0);
}

// The block corner of each vertex of each face, worked out once from
// face_corners and triangle_corners.
struct FaceVertexCorners {
	int corner[6][6];
	FaceVertexCorners() {
		for (int q = 0; q < 6; q++)
			for (int v = 0; v < 6; v++)
				corner[q][v] = block_corner_index(face_corners[q][triangle_corners[v]]);
	}
};

const FaceVertexCorners &face_vertex_corners() {
	static const FaceVertexCorners table;
	return table;
}

// The six vertices of face p_face of a block whose placed corners are
// p_corners: positions, the atlas coordinates p_uvs of the face's corners
// c0..c3, and the face's direction p_normal.
void emit_face(const Vector3 p_corners[8], int p_face, const Vector3 &p_normal, const real_t p_uvs[4][2], double *r_vertices, double *r_uvs, double *r_normals) {
	const int *corners = face_vertex_corners().corner[p_face];
	for (int v = 0; v < 6; v++) {
		int c = triangle_corners[v];
		const Vector3 &corner = p_corners[corners[v]];
		double *pos = r_vertices + 3 * v, *uv = r_uvs + 2 * v, *normal = r_normals + 3 * v;
		pos[0] = corner.x, pos[1] = corner.y, pos[2] = corner.z;
		uv[0] = p_uvs[c][0], uv[1] = p_uvs[c][1];
		normal[0] = p_normal.x, normal[1] = p_normal.y, normal[2] = p_normal.z;
	}
}

const FloorThemeModel &theme_of(const Cell &p_cell) {
	static const FloorThemeModel no_catalogue;
	MapData *data = MapData::get_singleton();
	return data ? data->get_floor(p_cell.floor_theme) : no_catalogue;
}

int drawn_count(Uint8 p_drawn) {
	int count = 0;
	for (; p_drawn; p_drawn &= Uint8(p_drawn - 1))
		count++;
	return count;
}

} // namespace

BundleFaces::BundleFaces(const Map &p_map, const BundleCells &p_cells, int p_floor, int p_row, int p_column, int p_floors, int p_side) :
		map(p_map), cells(p_cells), floor(p_floor), row(p_row), column(p_column), floors(0), side(0), edit_mode(p_map.is_edit_mode()) {
	ERR_FAIL_COND(p_floors <= 0 || p_side <= 0 || p_floors * p_side * p_side > MAX_CELLS || (p_floors + 2) * (p_side + 2) * (p_side + 2) > MAX_RING_SLOTS);
	floors = p_floors;
	side = p_side;
	turn_faces();
	read_kinds();
	int index = 0;
	for (int i = 0; i < side; i++)
		for (int j = 0; j < floors; j++)
			for (int k = 0; k < side; k++) {
				drawn[index] = drawn_faces(i, j, k);
				vertex_count += 6 * drawn_count(drawn[index++]);
			}
}

// The level's own placement turns the faces, so they match its items.
void BundleFaces::turn_faces() {
	for (int o = 0; o < 4; o++) {
		Matrix4 m = map.get_position_for_item(0, 0, 0, o);
		for (int q = 0; q < 6; q++) {
			TurnedFace &face = turned[o][q];
			face.normal = Vector3(face_directions[q][0], face_directions[q][1], face_directions[q][2]);
			m.transform_no_translation(face.normal);
			face.step[0] = round_away(face.normal.x);
			face.step[1] = round_away(face.normal.y);
			face.step[2] = round_away(face.normal.z);
		}
		for (int i = 0; i < 4; i++) {
			Vector3 corner(i & 2 ? 1 : -1, 0, i & 1 ? 1 : -1);
			m.transform_no_translation(corner);
			turned_corners[o][i] = TurnedCorner{ corner.x, corner.z };
		}
	}
}

// The turn leaves heights alone and the move only adds, so this gives the
// corners the placement matrix would, without a matrix per cell.
void BundleFaces::place_block_corners(const Cell &p_cell, int p_column, int p_floor, int p_row, real_t p_height_divisor, Vector3 r_corners[8]) const {
	Vector3 origin = map.get_item_origin(p_floor, p_column, p_row);
	const TurnedCorner *corners = turned_corners[p_cell.floor_orientation];
	for (int i = 0; i < 8; i++) {
		const TurnedCorner &side = corners[(i & 4) >> 1 | (i & 1)];
		r_corners[i] = Vector3(side.x + origin.x, (i & 2 ? 2 : 0) / p_height_divisor + origin.y, side.z + origin.z);
	}
}

// Each cell's type is looked up once, not again for each of its
// neighbours.
void BundleFaces::read_kinds() {
	int slot = 0;
	for (int j = -1; j <= floors; j++)
		for (int k = -1; k <= side; k++)
			for (int i = -1; i <= side; i++) {
				const Cell &cell = cells.get(floor + j, column + i, row + k);
				kinds[slot++] = cell.is_empty() ? Uint8(EMPTY_SLOT) : Uint8(checked_floor_type(theme_of(cell).floor_type));
			}
}

Uint8 BundleFaces::drawn_faces(int p_column, int p_floor, int p_row) const {
	int slot = ring_slot(p_column, p_floor, p_row);
	int type = kinds[slot];
	if (type == EMPTY_SLOT || type == Map::TYPE_FLOOR_NONE)
		return 0;
	const TurnedFace *faces = turned[cells.get(floor + p_floor, column + p_column, row + p_row).floor_orientation];
	Uint8 drawn_set = 0;
	for (int q = 0; q < 6; q++) {
		const int *step = faces[q].step;
		if (face_drawn(kinds[slot + (step[1] * (side + 2) + step[2]) * (side + 2) + step[0]], type, step[1]))
			drawn_set |= Uint8(1 << q);
	}
	return drawn_set;
}

bool BundleFaces::face_drawn(int p_neighbour_kind, int p_own_type, int p_step) const {
	if (p_neighbour_kind == EMPTY_SLOT)
		return true;
	if (edit_mode && p_step != 0)
		return true; // the editor always shows tops and bottoms
	return !face_hidden(p_neighbour_kind, p_own_type, p_step);
}

void BundleFaces::emit(double *r_vertices, double *r_uvs, double *r_normals) const {
	int index = 0, written = 0;
	for (int i = 0; i < side; i++)
		for (int j = 0; j < floors; j++)
			for (int k = 0; k < side; k++) {
				Uint8 faces = drawn[index++];
				if (faces)
					written += emit_cell(column + i, floor + j, row + k, faces, r_vertices + 3 * written, r_uvs + 2 * written, r_normals + 3 * written);
			}
}

int BundleFaces::emit_cell(int p_column, int p_floor, int p_row, Uint8 p_drawn, double *r_vertices, double *r_uvs, double *r_normals) const {
	const Cell &cell = cells.get(p_floor, p_column, p_row);
	const FloorThemeModel &theme = theme_of(cell);
	Vector3 corners[8];
	place_block_corners(cell, p_column, p_floor, p_row, height_divisor(theme.floor_type), corners);
	int tile = theme.lod_texture_index;
	real_t tile_u = (tile % FloorThemeModel::FLOOR_LOD_DIVISOR) * TILE, tile_v = (tile / FloorThemeModel::FLOOR_LOD_DIVISOR) * TILE;
	real_t uvs[4][2]; // tile coordinates of c0..c3, keeping a 5 % margin inside the tile
	for (int c = 0; c < 4; c++) {
		uvs[c][0] = tile_uvs[c][0] * TILE + tile_u;
		uvs[c][1] = tile_uvs[c][1] * TILE + tile_v;
	}
	int count = 0;
	for (int q = 0; q < 6; q++) {
		if (!(p_drawn & (1 << q)))
			continue;
		emit_face(corners, q, turned[cell.floor_orientation][q].normal, uvs, r_vertices + 3 * count, r_uvs + 2 * count, r_normals + 3 * count);
		count += 6;
	}
	return count;
}

} // namespace Zennavold
