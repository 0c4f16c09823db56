// The level renderer's edit overlays: grid, cursor, selection, outline.
#include "game3/map_render.h"

#include "render/renderer.h"

namespace Zennavold {

namespace {

// One quad in the current world matrix, one colour at its four corners.
void draw_flat_quad(Renderer *p_renderer, real_t p_x0, real_t p_z0, real_t p_x1, real_t p_z1, const Color &p_color, const float *p_uvs = nullptr) {
	const Vector3 corners[4] = { Vector3(p_x0, 0, p_z0), Vector3(p_x1, 0, p_z0), Vector3(p_x1, 0, p_z1), Vector3(p_x0, 0, p_z1) };
	const Color colors[4] = { p_color, p_color, p_color, p_color };
	p_renderer->render_primitive(4, corners, nullptr, nullptr, colors, p_uvs);
}

} // namespace

// Rebuilt and handed to the level each time the node enters the scene.
void MapRender::create_cursor_material() {
	Renderer *renderer = Renderer::get_singleton();
	if (!renderer || map.is_null())
		return;
	IRef<Material> material = renderer->create_material();
	if (material.is_null())
		return;
	material->set("flags/visible", true);
	material->set("flags/double_sided", true);
	material->set("flags/shaded", false);
	material->set("flags/test_z", int(Renderer::DEPTH_TEST_ALWAYS));
	material->set("vars/transparency", 0.9);
	material->set("vars/shininess", 0.0);
	material->set("vars/line_thickness", 1.0);
	material->set("layer", 100);
	map->edit_set_cursor_material(material);
}

// The grid quad repeats its texture once per cell; overlays sit 0.1 above
// the floor.
void MapRender::draw_edit_grid(int p_floor) {
	Renderer *renderer = Renderer::get_singleton();
	const Map::Edit &edit = map->get_edit_data();
	real_t cs = map->get_cell_size();
	int columns = map->get_column_count(), rows = map->get_row_count();
	Matrix4 lift;
	lift.load_translate(0, p_floor * map->get_floor_height() + 0.1f, 0);
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix() * lift);
	renderer->render_primitive_set_material(edit.grid_material);
	renderer->render_primitive_change_texture(edit.grid_texture);
	const float uvs[8] = { 0, 0, float(columns), 0, float(columns), float(rows), 0, float(rows) };
	draw_flat_quad(renderer, 0, 0, columns * cs, rows * cs, edit.grid_color, uvs);
	draw_edit_cursor();
	draw_edit_selection(p_floor);
}

// Centred on the current cell for odd sizes; even sizes reach one cell
// further toward lower columns and rows.
void MapRender::draw_edit_cursor() {
	Renderer *renderer = Renderer::get_singleton();
	const Map::Edit &edit = map->get_edit_data();
	real_t cs = map->get_cell_size();
	real_t x0 = (edit.current_col - edit.cursor_width / 2) * cs;
	real_t z0 = (edit.current_row - edit.cursor_height / 2) * cs;
	renderer->render_primitive_set_material(edit.cursor_material);
	draw_flat_quad(renderer, x0, z0, x0 + edit.cursor_width * cs, z0 + edit.cursor_height * cs, edit.cursor_color);
}

// Drawn with the material and texture the cursor left.
void MapRender::draw_edit_selection(int p_floor) {
	const Map::Edit &edit = map->get_edit_data();
	if (p_floor != edit.selection_floor || edit.selection_start_col == -1 || edit.selection_end_col == -1)
		return;
	real_t cs = map->get_cell_size();
	draw_flat_quad(Renderer::get_singleton(), edit.selection_start_col * cs, edit.selection_start_row * cs, (edit.selection_end_col + 1) * cs, (edit.selection_end_row + 1) * cs, edit.selection_color);
}

// The part of the floor the widened frustum keeps, outlined in red.
void MapRender::draw_clip_outline(const Vector3 *p_points, int p_count) {
	Renderer *renderer = Renderer::get_singleton();
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	renderer->render_primitive_set_material(renderer->get_indicator_material());
	const Color red[2] = { Color(255, 0, 0, 255), Color(255, 0, 0, 255) };
	for (int i = 0; i < p_count; i++) {
		const Vector3 line[2] = { p_points[i == 0 ? p_count - 1 : i - 1], p_points[i] };
		renderer->render_primitive(2, line, nullptr, nullptr, red, nullptr);
	}
}

} // namespace Zennavold
