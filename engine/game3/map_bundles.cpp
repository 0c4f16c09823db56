// Level geometry cut into bundles of cells, one mesh per bundle.
#include "game3/map.h"

#include <climits>

#include "game3/bundle_cells.h"

#include "render/renderer.h"
#include "types/dvector_lock.h"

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
// covers the face of a block of type p_own.
bool face_hidden(int p_neighbour, int p_own, int p_step) {
	p_own = checked_floor_type(p_own);
	p_neighbour = checked_floor_type(p_neighbour);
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

Variant real_array(const DVector<double> &p_values) {
	Variant value;
	value.set_real_array(p_values);
	return value;
}

// The six vertices of face p_face of a block placed by p_placement, each
// corner transformed once: positions, atlas coordinates in the tile at
// p_tile_u, p_tile_v, and the face's direction p_normal.
void emit_face(const Matrix4 &p_placement, int p_face, real_t p_height_divisor, const Vector3 &p_normal, real_t p_tile_u, real_t p_tile_v, double *r_vertices, double *r_uvs, double *r_normals) {
	Vector3 corners[4];
	for (int c = 0; c < 4; c++) {
		const real_t *unit = face_corners[p_face][c];
		corners[c] = Vector3(unit[0], (unit[1] + 1) / p_height_divisor, unit[2]);
		p_placement.transform(corners[c]);
	}
	for (int v = 0; v < 6; v++) {
		int c = triangle_corners[v];
		double *pos = r_vertices + 3 * v, *uv = r_uvs + 2 * v, *normal = r_normals + 3 * v;
		pos[0] = corners[c].x, pos[1] = corners[c].y, pos[2] = corners[c].z;
		uv[0] = tile_uvs[c][0] * TILE + p_tile_u, uv[1] = tile_uvs[c][1] * TILE + p_tile_v;
		normal[0] = p_normal.x, normal[1] = p_normal.y, normal[2] = p_normal.z;
	}
}

const FloorThemeModel &theme_of(const Cell &p_cell) {
	static const FloorThemeModel no_catalogue;
	MapData *data = MapData::get_singleton();
	return data ? data->get_floor(p_cell.floor_theme) : no_catalogue;
}

} // namespace

void Map::set_bundle_last_pass(int p_index, int p_pass) {
	ERR_FAIL_INDEX(p_index, bundles.size());
	DVectorWriteLock<BundleBlock> lock(bundles);
	lock.ptr()[p_index].last_pass = p_pass;
}

// Positions far outside the level (a script may pass any number) would
// overflow the product: they have no bundle, -1, which every bundle
// accessor refuses.
int Map::get_bundle_idx(int p_floor, int p_row, int p_column) const {
	Sint64 columns = bundle_columns();
	Sint64 index = p_column / bundle_size_cr + columns * (p_row / bundle_size_cr + Sint64(p_floor / bundle_size_floor) * bundle_rows());
	return (index < INT_MIN || index > INT_MAX) ? -1 : int(index);
}

void Map::get_bundle_pos(int p_index, int &r_floor, int &r_row, int &r_column) const {
	int columns = bundle_columns();
	int per_band = bundle_rows() * columns;
	r_floor = (p_index / per_band) * bundle_size_floor;
	r_row = ((p_index % per_band) / columns) * bundle_size_cr;
	r_column = ((p_index % per_band) % columns) * bundle_size_cr;
}

void Map::generate_bundles() {
	bundles.clear();
	bundle_size_cr = edit.edit_mode ? BUNDLE_SIZE_CR_DESIGN_MODE : BUNDLE_SIZE_CR_PLAY_MODE;
	bundle_size_floor = edit.edit_mode ? BUNDLE_SIZE_FLOOR_DESIGN_MODE : BUNDLE_SIZE_FLOOR_PLAY_MODE;
	if (floor_count <= 0)
		return;
	bundles.resize(bundle_bands() * bundle_rows() * bundle_columns());
	make_bundle_material();
	for (int i = 0; i < bundles.size(); i++)
		generate_bundle(i);
}

void Map::make_bundle_material() {
	Renderer *renderer = Renderer::get_singleton();
	bundle_material = renderer ? renderer->create_material() : IRef<Material>();
	if (bundle_material.is_null())
		return;
	bundle_material->set("color/ambient", Color(149, 149, 149, 255));
	bundle_material->set("color/diffuse", Color(255, 255, 255, 255));
	bundle_material->set("color/specular", Color(0, 0, 0, 255));
	bundle_material->set("color/emission", Color(0, 0, 0, 255));
	bundle_material->set("flags/visible", true);
	bundle_material->set("flags/double_sided", false);
	bundle_material->set("flags/invert_normals", false);
	bundle_material->set("flags/shaded", true);
	bundle_material->set("flags/draw_z", true);
	bundle_material->set("flags/test_z", 2);
	bundle_material->set("flags/wireframe", false);
	bundle_material->set("vars/transparency", 0.0);
	bundle_material->set("vars/shininess", 0.2);
	bundle_material->set("vars/line_thickness", 1.0);
	bundle_material->set("vars/normalmap_depth", 0.5);
	MapData *data = MapData::get_singleton();
	bundle_material->set("textures/diffuse", Variant(IObjRef(data ? data->get_floor_lod() : IRef<Texture>())));
}

// A bundle whose cells are all gone loses its mesh, so deleted blocks are
// not drawn on. Without a renderer the geometry is counted, not built.
void Map::generate_bundle(int p_index) {
	ERR_FAIL_INDEX(p_index, bundles.size());
	int floor, row, column;
	get_bundle_pos(p_index, floor, row, column);
	BundleBlock block = bundles[p_index];
	block.needs_refresh = false;
	BundleCells cells(*this, floor, column, row, bundle_size_floor, bundle_size_cr);
	int count = emit_bundle_cells(cells, floor, row, column, nullptr, nullptr, nullptr);
	block.mesh = count ? build_bundle_mesh(cells, floor, row, column, count) : IRef<Mesh>();
	block.aabb = block.mesh.is_null() ? Rect3() : block.mesh->get_AABB();
	bundles.set(p_index, block);
}

IRef<Mesh> Map::build_bundle_mesh(const BundleCells &p_cells, int p_floor, int p_row, int p_column, int p_vertex_count) const {
	Renderer *renderer = Renderer::get_singleton();
	if (!renderer)
		return IRef<Mesh>();
	IRef<Mesh> mesh = renderer->create_mesh();
	IRef<Surface> surface = renderer->create_surface();
	ERR_FAIL_COND_V(mesh.is_null() || surface.is_null(), IRef<Mesh>());
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0, 0, p_vertex_count, Surface::NO_INDEX_ARRAY, nullptr);
	DVector<double> positions, uvs, normals; // every element is written below
	ERR_FAIL_COND_V(positions.resize_for_overwrite(3 * p_vertex_count) || uvs.resize_for_overwrite(2 * p_vertex_count) || normals.resize_for_overwrite(3 * p_vertex_count), IRef<Mesh>());
	{
		DVectorWriteLock<double> p(positions), t(uvs), n(normals);
		emit_bundle_cells(p_cells, p_floor, p_row, p_column, p.ptr(), t.ptr(), n.ptr());
	}
	surface->set_array(Surface::ARRAY_VERTEX, real_array(positions));
	surface->set_array(Surface::ARRAY_TEX_UV_0, real_array(uvs));
	surface->set_array(Surface::ARRAY_NORMAL, real_array(normals));
	surface->set_material(bundle_material);
	mesh->add_surface(surface);
	return mesh;
}

int Map::emit_bundle_cells(const BundleCells &p_cells, int p_floor, int p_row, int p_column, double *r_vertices, double *r_uvs, double *r_normals) const {
	int total = 0;
	for (int i = 0; i < bundle_size_cr; i++)
		for (int j = 0; j < bundle_size_floor; j++)
			for (int k = 0; k < bundle_size_cr; k++) {
				bool write = r_vertices != nullptr;
				total += emit_cell_faces(p_cells, p_column + i, p_floor + j, p_row + k,
						write ? r_vertices + 3 * total : nullptr, write ? r_uvs + 2 * total : nullptr, write ? r_normals + 3 * total : nullptr);
			}
	return total;
}

bool Map::face_drawn(const Cell &p_neighbour, int p_own_type, int p_step) const {
	if (p_neighbour.is_empty())
		return true;
	if (edit.edit_mode && p_step != 0)
		return true; // the editor always shows tops and bottoms
	return !face_hidden(theme_of(p_neighbour).floor_type, p_own_type, p_step);
}

int Map::emit_cell_faces(const BundleCells &p_cells, int p_column, int p_floor, int p_row, double *r_vertices, double *r_uvs, double *r_normals) const {
	const Cell &cell = p_cells.get(p_floor, p_column, p_row);
	if (cell.is_empty())
		return 0;
	const FloorThemeModel &theme = theme_of(cell);
	if (theme.floor_type == TYPE_FLOOR_NONE)
		return 0;
	Matrix4 m = get_position_for_item(p_floor, p_column, p_row, cell.floor_orientation);
	real_t h = height_divisor(theme.floor_type);
	int tile = theme.lod_texture_index;
	real_t tile_u = (tile % FloorThemeModel::FLOOR_LOD_DIVISOR) * TILE, tile_v = (tile / FloorThemeModel::FLOOR_LOD_DIVISOR) * TILE;
	int count = 0;
	for (int q = 0; q < 6; q++) {
		Vector3 d(face_directions[q][0], face_directions[q][1], face_directions[q][2]);
		m.transform_no_translation(d);
		int step = round_away(d.y);
		if (!face_drawn(p_cells.get(p_floor + step, p_column + round_away(d.x), p_row + round_away(d.z)), theme.floor_type, step))
			continue;
		if (r_vertices)
			emit_face(m, q, h, d, tile_u, tile_v, r_vertices + 3 * count, r_uvs + 2 * count, r_normals + 3 * count);
		count += 6;
	}
	return count;
}

void Map::request_bundle_refresh(int p_index) {
	ERR_FAIL_INDEX(p_index, bundles.size());
	BundleBlock block = bundles[p_index];
	block.needs_refresh = true;
	bundles.set(p_index, block);
}

// A cell outside the grid is refused: its index could name another cell's
// bundle. The neighbours of a cell inside always lie in the bundle array,
// which has a spare block past the last row and column.
void Map::request_bundle_refresh_at(int p_floor, int p_row, int p_column) {
	if (bundles.size() == 0)
		return;
	if (!is_bundle_cell(p_floor, p_row, p_column))
		return;
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row - 1, p_column));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row + 1, p_column));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column - 1));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column + 1));
}

void Map::generate_bundle_at(int p_floor, int p_row, int p_column) {
	if (is_bundle_cell(p_floor, p_row, p_column))
		generate_bundle(get_bundle_idx(p_floor, p_row, p_column));
}

bool Map::is_bundle_cell(int p_floor, int p_row, int p_column) const {
	ERR_FAIL_INDEX_V(p_floor, floor_count, false);
	ERR_FAIL_INDEX_V(p_row, get_row_count(), false);
	ERR_FAIL_INDEX_V(p_column, get_column_count(), false);
	return true;
}

void Map::refresh_bundles() {
	if (bundles.size() == 0) {
		generate_bundles();
		return;
	}
	for (int i = 0; i < bundles.size(); i++)
		if (bundles[i].needs_refresh)
			generate_bundle(i);
}

} // namespace Zennavold
