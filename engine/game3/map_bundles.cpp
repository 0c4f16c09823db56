// Level geometry cut into bundles of cells, one mesh per bundle.
#include "game3/map.h"

#include <climits>

#include "game3/bundle_cells.h"
#include "game3/bundle_faces.h"

#include "render/renderer.h"
#include "types/dvector_lock.h"

namespace Zennavold {

namespace {

// Wraps the numbers in the Variant form in which the surface's arrays are handed over.
Variant real_array(const DVector<double> &p_values) {
	Variant value;
	value.set_real_array(p_values);
	return value;
}

} // namespace

void Map::set_bundle_last_pass(int p_index, int p_pass) {
	ERR_FAIL_INDEX(p_index, bundles.size());
	// Changes the one field in place, where request_bundle_refresh copies the whole block out and
	// back.
	DVectorWriteLock<BundleBlock> lock(bundles);
	lock.ptr()[p_index].last_pass = p_pass;
}

// Positions far outside the level (a script may pass any number) would
// overflow the product: they have no bundle, -1, which every bundle
// accessor refuses.
int Map::get_bundle_idx(int p_floor, int p_row, int p_column) const {
	Sint64 columns = bundle_columns();
	// Columns vary fastest, then rows, then bands of floors. In a 25 by 25 grid with blocks of 10
	// there are 3 by 3 per band, so floor 12, row 7, column 23 gives 2 + 3 * (0 + 1 * 3) = 11.
	Sint64 index = p_column / bundle_size_cr + columns * (p_row / bundle_size_cr + Sint64(p_floor / bundle_size_floor) * bundle_rows());
	return (index < INT_MIN || index > INT_MAX) ? -1 : int(index);
}

// Gives the first cell of the bundle, not the one it was looked up by: index 11 with 9 bundles per
// band is floor 10, row 0, column 20. Both counts are at least 1, so the divisions hold even for a
// map without floors.
void Map::get_bundle_pos(int p_index, int &r_floor, int &r_row, int &r_column) const {
	int columns = bundle_columns();
	int per_band = bundle_rows() * columns;
	r_floor = (p_index / per_band) * bundle_size_floor;
	r_row = ((p_index % per_band) / columns) * bundle_size_cr;
	r_column = ((p_index % per_band) % columns) * bundle_size_cr;
}

void Map::generate_bundles() {
	bundles.clear();
	// The sizes must be set before the array is sized, because the bundle counts and every index
	// are computed from them.
	bundle_size_cr = edit.edit_mode ? BUNDLE_SIZE_CR_DESIGN_MODE : BUNDLE_SIZE_CR_PLAY_MODE;
	bundle_size_floor = edit.edit_mode ? BUNDLE_SIZE_FLOOR_DESIGN_MODE : BUNDLE_SIZE_FLOOR_PLAY_MODE;
	if (floor_count <= 0)
		return;
	// A 25 by 25 level of 100 floors gets 11 bands of 9 bundles in play mode, 99 in all, and 101
	// bands in design mode, 909 in all.
	bundles.resize(bundle_bands() * bundle_rows() * bundle_columns());
	// Made before the bundles, since each mesh built below takes this one shared material.
	make_bundle_material();
	for (int i = 0; i < bundles.size(); i++)
		generate_bundle(i);
}

void Map::make_bundle_material() {
	Renderer *renderer = Renderer::get_singleton();
	bundle_material = renderer ? renderer->create_material() : IRef<Material>();
	// Without a renderer the material stays null, and build_bundle_mesh returns before using it.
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
	// Working on a copy and storing it whole keeps last_pass, which a fresh block would reset to
	// 0.
	BundleBlock block = bundles[p_index];
	block.needs_refresh = false;
	// The two helpers take their coordinates in different orders: column before row here, row
	// before column in the next line.
	BundleCells cells(*this, floor, column, row, bundle_size_floor, bundle_size_cr);
	BundleFaces faces(*this, cells, floor, row, column, bundle_size_floor, bundle_size_cr);
	block.mesh = faces.get_vertex_count() ? build_bundle_mesh(faces) : IRef<Mesh>();
	block.aabb = block.mesh.is_null() ? Rect3() : block.mesh->get_AABB();
	bundles.set(p_index, block);
}

// Gives a null mesh when there is no renderer or when a resource or array cannot be made;
// generate_bundle then stores an empty box with it.
IRef<Mesh> Map::build_bundle_mesh(const BundleFaces &p_faces) const {
	int vertex_count = p_faces.get_vertex_count();
	Renderer *renderer = Renderer::get_singleton();
	if (!renderer)
		return IRef<Mesh>();
	IRef<Mesh> mesh = renderer->create_mesh();
	IRef<Surface> surface = renderer->create_surface();
	ERR_FAIL_COND_V(mesh.is_null() || surface.is_null(), IRef<Mesh>());
	// No index array is used, so corners shared by triangles are written out once for each
	// triangle.
	surface->create(Surface::PRIMITIVE_TRIANGLES, Surface::FORMAT_ARRAY_VERTEX | Surface::FORMAT_ARRAY_NORMAL | Surface::FORMAT_ARRAY_TEX_UV_0, 0, vertex_count, Surface::NO_INDEX_ARRAY, nullptr);
	DVector<double> positions, uvs, normals; // every element is written below
	// Three numbers per vertex for positions and normals, two for texture coordinates: 36 vertices
	// need 108, 108 and 72. emit has to fill exactly the count that get_vertex_count gave.
	ERR_FAIL_COND_V(positions.resize_for_overwrite(3 * vertex_count) || uvs.resize_for_overwrite(2 * vertex_count) || normals.resize_for_overwrite(3 * vertex_count), IRef<Mesh>());
	{
		// The inner block ends the write locks before the arrays are passed on to the surface.
		DVectorWriteLock<double> p(positions), t(uvs), n(normals);
		p_faces.emit(p.ptr(), t.ptr(), n.ptr());
	}
	surface->set_array(Surface::ARRAY_VERTEX, real_array(positions));
	surface->set_array(Surface::ARRAY_TEX_UV_0, real_array(uvs));
	surface->set_array(Surface::ARRAY_NORMAL, real_array(normals));
	surface->set_material(bundle_material);
	mesh->add_surface(surface);
	return mesh;
}

// Only marks the bundle; the rebuilding waits for refresh_bundles, so many edits to one bundle
// cost a single rebuild.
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
	// With no bundles there is nothing to mark, and the next refresh_bundles generates them all
	// from the current cells.
	if (bundles.size() == 0)
		return;
	if (!is_bundle_cell(p_floor, p_row, p_column))
		return;
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column));
	// A cell at a bundle's edge also affects the bundle next to it: with blocks of 10, a change in
	// row 10 marks block rows 1 and 0. For row 0 the neighbour -1 divides to 0, which is the
	// cell's own block.
	request_bundle_refresh(get_bundle_idx(p_floor, p_row - 1, p_column));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row + 1, p_column));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column - 1));
	request_bundle_refresh(get_bundle_idx(p_floor, p_row, p_column + 1));
}

// Rebuilds at once, unlike a request. The bundles must already exist, or generate_bundle reports
// the index and returns.
void Map::generate_bundle_at(int p_floor, int p_row, int p_column) {
	if (is_bundle_cell(p_floor, p_row, p_column))
		generate_bundle(get_bundle_idx(p_floor, p_row, p_column));
}

bool Map::is_bundle_cell(int p_floor, int p_row, int p_column) const {
	// Checked first: without floors this fails before the row and column counts are asked for,
	// which would add reports of their own.
	ERR_FAIL_INDEX_V(p_floor, floor_count, false);
	ERR_FAIL_INDEX_V(p_row, get_row_count(), false);
	ERR_FAIL_INDEX_V(p_column, get_column_count(), false);
	return true;
}

void Map::refresh_bundles() {
	if (bundles.size() == 0) {
		// Generating also picks the block sizes for the current mode, which is how the array comes
		// back after set_edit_mode has emptied it.
		generate_bundles();
		return;
	}
	// generate_bundle clears the mark, so a second call without edits in between rebuilds nothing.
	for (int i = 0; i < bundles.size(); i++)
		if (bundles[i].needs_refresh)
			generate_bundle(i);
}

} // namespace Zennavold
