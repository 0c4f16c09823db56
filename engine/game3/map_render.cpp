// The level renderer: the node, its spatial object and the culled draw.
#include "game3/map_render.h"

#include "game3/cell_index.h"
#include "physics/physics.h"
#include "render/renderer.h"
#include "scene/main/scene_main_loop.h"
#include "types/dvector_lock.h"

namespace Zennavold {

namespace {

enum {
	MAX_FLOOR_POINTS = 128 // what a PolygonClipper holds
};

// One side of a clipped floor polygon followed downward from its top
// point, band by band: rising indices run along the low-x side, falling
// ones along the high-x side (the order of floor_quad, which clipping
// keeps). Invariant: current follows previous in the chain's direction;
// the chain never moves more than count times.
class FloorChain {
	const Vector3 *points;
	int count;
	int direction; // +1 or -1
	int previous;
	int current;
	int moves = 0;
	real_t cell_size;
	int column_count;

	int after(int p_index) const { return (p_index + direction + count) % count; }
	bool can_advance() const { return moves < count; }
	void advance() {
		previous = current;
		current = after(current);
		moves++;
	}
	real_t x_at(real_t p_z) const {
		const Vector3 &p = points[previous], &r = points[current];
		return p.x + (r.x - p.x) * (p_z - p.z) / (r.z - p.z);
	}
	int column_of(real_t p_x) const { return clamped_cell_index(p_x, cell_size, column_count); }

public:
	// The column where the chain crosses the band's top edge.
	int column_at_top(real_t p_z) {
		while (points[current].z >= p_z && can_advance())
			advance();
		return column_of(x_at(p_z));
	}
	// The column where the chain leaves the band at its bottom edge, or of
	// the chain's lowest point when that lies inside the band.
	int column_at_bottom(real_t p_z) {
		while (points[current].z >= p_z && points[after(current)].z <= points[current].z && can_advance())
			advance();
		const Vector3 &p = points[previous], &r = points[current];
		if (r.z > p_z)
			return column_of(r.x);
		if (p.z == r.z)
			return column_of(p.x);
		return column_of(x_at(p_z));
	}

	FloorChain(const Vector3 *p_points, int p_count, int p_top, int p_direction, real_t p_cell_size, int p_column_count) :
			points(p_points), count(p_count), direction(p_direction), previous(p_top), current(0), cell_size(p_cell_size), column_count(p_column_count) {
		current = after(p_top);
	}
};

int first_extreme_z(const Vector3 *p_points, int p_count, bool p_greatest) {
	int found = 0;
	for (int i = 1; i < p_count; i++) {
		if (p_greatest ? p_points[i].z > p_points[found].z : p_points[i].z < p_points[found].z)
			found = i;
	}
	return found;
}

} // namespace

MapRender::MapRender(const IRef<Map> &p_map, MapData *p_map_data) :
		map(p_map) {
	map_data.set(p_map_data);
	if (!map.is_null())
		map_bounds = Rect3(Vector3(), Vector3(map->get_column_count() * map->get_cell_size(), map->get_floor_count() * map->get_floor_height(), map->get_row_count() * map->get_cell_size()));
	collision_body = memnew(MapCollision(p_map_data, map));
	Method1<Node::EventType> event_method;
	event_method.set(this, &MapRender::on_node_event);
	event_signal.connect(event_method);
	// The spatial object needs the node's reference record, made with the
	// first reference: it is filed at init.
	Method init_method;
	init_method.set(this, &MapRender::_init);
	init_signal.connect(init_method);
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &MapRender::on_property_set);
	set_signal.connect(set_method);
	ERR_FAIL_COND(!p_map_data); // the level is still collided, but drawn without cells
}

MapRender::~MapRender() {
	memdelete(collision_body); // unregisters it from its world
}

void MapRender::_init() {
	Method1<const SpatialRenderData &> draw_method;
	draw_method.set(this, &MapRender::draw);
	spatial_object.create(this, draw_method);
	const SpatialObjectHandle &so = spatial_object;
	ERR_FAIL_COND(!so);
	set_spatial_visible(visible);
}

void MapRender::on_node_event(Node::EventType p_event) {
	if (p_event == EVENT_MATRIX_CHANGED) {
		set_spatial_visible(visible);
	} else if (p_event == EVENT_ENTER_SCENE) {
		create_cursor_material();
		SceneMainLoop *loop = SceneMainLoop::get_singleton();
		Physics *physics = loop ? loop->get_physics() : nullptr;
		ERR_FAIL_COND(!physics);
		physics->register_body(collision_body);
	} else if (p_event == EVENT_EXIT_SCENE) {
		if (Physics *physics = collision_body->get_physics())
			physics->remove_body(collision_body);
	}
}

void MapRender::on_property_set(const String &p_name, const Variant &p_value) {
	if (p_name == "visible")
		set_spatial_visible(p_value.get_bool());
}

// The level's box follows the node, so a moved level is culled where it is.
void MapRender::set_spatial_visible(bool p_visible) {
	visible = p_visible;
	if (!spatial_object)
		return;
	Rect3 box;
	if (visible) {
		box = map_bounds;
		get_global_matrix().transform_aabb(box);
	}
	spatial_object->set_AABB(box);
}

void MapRender::draw(const SpatialRenderData &p_data) {
	if (map.is_null() || !Renderer::get_singleton())
		return;
	map->refresh_bundles();
	// The camera, like the planes, is taken into the level's own space.
	camera_position = p_data.inv_camera_matrix.inverse().get_translation();
	get_global_matrix().inverse().transform(camera_position);
	draw_pass++;
	ConvexGroup planes;
	build_planes(p_data, planes);
	if (map->is_edit_mode())
		draw_edit_floors(planes);
	else
		draw_play_floors(planes);
}

// The view's planes in the level's space, pushed out by two cells so that
// cells straddling the border, and the top band the row scan leaves out,
// are still drawn.
void MapRender::build_planes(const SpatialRenderData &p_data, ConvexGroup &r_planes) const {
	if (map->is_edit_mode() && !forced_camera.is_null())
		r_planes.create_from_projection(forced_camera->get_projection_matrix() * forced_camera->get_global_matrix().inverse());
	else
		r_planes = p_data.frustum_planes;
	Matrix4 inv = get_global_matrix().inverse();
	real_t margin = 2 * map->get_cell_size();
	DVectorWriteLock<Plane> lock(r_planes);
	for (int i = 0; i < r_planes.size(); i++) {
		inv.transform(lock.ptr()[i]);
		lock.ptr()[i].d += margin;
	}
}

void MapRender::draw_edit_floors(const ConvexGroup &p_planes) {
	const Map::Edit &edit = map->get_edit_data();
	int active = edit.active_level;
	for (int i = 1; i <= edit.floors_below_count && active - i >= 0; i++)
		draw_floor(active - i, p_planes, false);
	draw_floor(active, p_planes, edit.grid_visible);
	for (int i = 1; i <= edit.floors_above_count && active + i < map->get_floor_count(); i++)
		draw_floor(active + i, p_planes, false);
}

// From the camera's floor outward; a floor out of view ends the walk in
// its direction.
void MapRender::draw_play_floors(const ConvexGroup &p_planes) {
	int count = map->get_floor_count();
	if (count <= 0)
		return;
	int start = CLAMP(clamped_cell_index(camera_position.y, map->get_floor_height(), count), 0, count - 1);
	for (int f = start; f >= 0 && is_floor_visible(f, p_planes); f--)
		draw_floor(f, p_planes, false);
	for (int f = start + 1; f < count && is_floor_visible(f, p_planes); f++)
		draw_floor(f, p_planes, false);
}

bool MapRender::floor_exists(int p_floor) const {
	int floor_count = map->get_floor_count();
	ERR_FAIL_INDEX_V(p_floor, floor_count, false);
	return map->get_floor(p_floor) != nullptr;
}

bool MapRender::is_floor_visible(int p_floor, const ConvexGroup &p_planes) const {
	if (!floor_exists(p_floor))
		return false;
	Vector3 quad[4];
	floor_quad(p_floor, quad);
	return p_planes.intersects(quad, 4);
}

void MapRender::floor_quad(int p_floor, Vector3 *r_points) const {
	real_t y = p_floor * map->get_floor_height();
	real_t w = map->get_column_count() * map->get_cell_size();
	real_t d = map->get_row_count() * map->get_cell_size();
	r_points[0] = Vector3(0, y, 0);
	r_points[1] = Vector3(w, y, 0);
	r_points[2] = Vector3(w, y, d);
	r_points[3] = Vector3(0, y, d);
}

void MapRender::draw_floor(int p_floor, const ConvexGroup &p_planes, bool p_overlay) {
	if (!is_floor_visible(p_floor, p_planes))
		return;
	Vector3 points[MAX_FLOOR_POINTS];
	int count = clip_floor(p_floor, p_planes, points);
	if (count == 0)
		return;
	scan_rows(p_floor, points, count);
	if (p_overlay) {
		draw_edit_grid(p_floor);
		draw_clip_outline(points, count);
	}
}

int MapRender::clip_floor(int p_floor, const ConvexGroup &p_planes, Vector3 *r_points) {
	Vector3 quad[4];
	floor_quad(p_floor, quad);
	clipper.clear();
	for (const Vector3 &corner : quad)
		clipper.add_point(corner);
	DVectorReadLock<Plane> lock(p_planes);
	for (int i = 0; i < p_planes.size(); i++)
		clipper.clip(lock.ptr()[i]);
	int count = MIN(clipper.get_point_count(), int(MAX_FLOOR_POINTS));
	for (int i = 0; i < count; i++)
		r_points[i] = clipper.get_point(i);
	const Vector3 &last = r_points[count - 1], &first = r_points[0];
	if (count > 1 && last.x == first.x && last.y == first.y && last.z == first.z)
		count--;
	return count;
}

// Each band of rows between the polygon's top and bottom, from the top
// down, drawn between the columns where its two sides cross the band. The
// band of the topmost point itself is left to the planes' margin.
void MapRender::scan_rows(int p_floor, const Vector3 *p_points, int p_count) {
	real_t cs = map->get_cell_size();
	int columns = map->get_column_count();
	int rows = map->get_row_count();
	int top = first_extreme_z(p_points, p_count, true);
	int bottom = first_extreme_z(p_points, p_count, false);
	FloorChain low_x(p_points, p_count, top, 1, cs, columns);
	FloorChain high_x(p_points, p_count, top, -1, cs, columns);
	int first_row = clamped_cell_index(p_points[top].z, cs, rows) - 1;
	int last_row = clamped_cell_index(p_points[bottom].z, cs, rows);
	for (int j = first_row; j >= last_row; j--) {
		real_t z_hi = (j + 1) * cs, z_lo = j * cs;
		int a = low_x.column_at_top(z_hi);
		int b = low_x.column_at_bottom(z_lo);
		int first = MAX(MIN(a, b), 0);
		a = high_x.column_at_top(z_hi);
		b = high_x.column_at_bottom(z_lo);
		int last = MIN(MAX(a, b), columns - 1);
		draw_row(p_floor, j, first, last);
	}
}

void MapRender::draw_row(int p_floor, int p_row, int p_first, int p_last) {
	if (!floor_exists(p_floor))
		return;
	const Floor *floor = map->get_floor(p_floor);
	int row_count = floor->get_row_count();
	ERR_FAIL_INDEX(p_row, row_count);
	const Row *row = floor->get_row(p_row);
	int i = row->find(p_first);
	if (i < 0 || i >= row->size())
		return;
	DVectorReadLock<Cell> lock(*row);
	for (; i < row->size() && lock.ptr()[i].col <= p_last; i++)
		draw_cell(p_floor, p_row, lock.ptr()[i].col, lock.ptr()[i]);
}

IRef<Material> MapRender::cell_override(int p_floor, int p_row, int p_column) const {
	const Map::Edit &edit = map->get_edit_data();
	if (!edit.edit_mode || p_floor != edit.current_floor || !edit.highlight)
		return IRef<Material>();
	if (p_row == edit.current_row && p_column == edit.current_col && !edit.current_cell_material.is_null())
		return edit.current_cell_material;
	return edit.current_floor_material;
}

void MapRender::draw_cell(int p_floor, int p_row, int p_column, const Cell &p_cell) {
	if (p_cell.is_empty() || !map_data)
		return;
	IRef<Material> override_material = cell_override(p_floor, p_row, p_column);
	const FloorThemeModel &theme = map_data->get_floor(p_cell.floor_theme);
	bool in_bundle = false;
	if (theme.floor_type != Map::TYPE_FLOOR_NONE)
		in_bundle = draw_bundle(p_floor, p_row, p_column, override_material);
	bool edit_mode = map->is_edit_mode();
	if (in_bundle && !edit_mode)
		return; // the bundle has drawn this cell
	IRef<Mesh> mesh;
	if (edit_mode && !theme.editor_model.is_null()) {
		if (!map->get_edit_data().path_visible)
			return;
		mesh = theme.editor_model;
	} else {
		if (theme.model.is_null() || in_bundle)
			return;
		mesh = theme.model;
	}
	real_t cs = map->get_cell_size();
	Matrix4 transform;
	transform.load_translate(p_column * cs + cs * 0.5f, p_floor * map->get_floor_height(), p_row * cs + cs * 0.5f);
	transform.rotate_y(p_cell.floor_orientation * Math_PI / 2); // about the cell's centre
	Renderer *renderer = Renderer::get_singleton();
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix() * transform);
	renderer->render_mesh(mesh, IRef<Skeleton>(), override_material);
}

// Near cells are drawn one by one; a far cell's whole bundle is drawn by
// the first of its cells met in a pass, with that cell's override.
bool MapRender::draw_bundle(int p_floor, int p_row, int p_column, const IRef<Material> &p_override) {
	int s = map->get_bundle_size_cr(), h = map->get_bundle_size_floor();
	real_t cs = map->get_cell_size();
	Vector3 centre((p_column - p_column % s + s / 2) * cs, (p_floor - p_floor % h + h / 2) * map->get_floor_height(), (p_row - p_row % s + s / 2) * cs);
	real_t limit = map->is_edit_mode() ? 50 : 40;
	if (camera_position.squared_distance_to(centre) < limit * limit)
		return false;
	const DVector<Map::BundleBlock> &bundles = map->get_bundles();
	int k = map->get_bundle_idx(p_floor, p_row, p_column);
	if (k < 0 || k >= bundles.size())
		return false; // none generated, or not for this grid
	Map::BundleBlock block = bundles[k];
	if (block.last_pass == draw_pass)
		return true;
	if (block.mesh.is_null())
		return false;
	map->set_bundle_last_pass(k, draw_pass);
	Renderer *renderer = Renderer::get_singleton();
	renderer->render_set_matrix(Renderer::MATRIX_WORLD, get_global_matrix());
	renderer->render_mesh(block.mesh, IRef<Skeleton>(), p_override);
	return true;
}

} // namespace Zennavold
