// The level collision body: cell walks for volume and segment queries.
#include "game3/map_collision.h"

#include "collision/physics_metrics_area.h"
#include "collision/sphere_block_separator.h"
#include "collision/sphere_convex_separator.h"
#include "game3/cell_index.h"
#include "game3/query_areas.h"
#include "physics/physics.h"

#include <algorithm>
#include <typeinfo>

namespace Zennavold {

namespace {

// An inclusive index range of one axis, already held inside the grid.
struct CellRange {
	int first;
	int last;
};

// The cells from one before p_low to one after p_high, clamped to the grid
// before the walk so that a query box of any size visits only real cells.
CellRange widened_range(real_t p_low, real_t p_high, real_t p_size, int p_count) {
	CellRange range;
	range.first = MAX(clamped_cell_index(p_low, p_size, p_count) - 1, 0);
	range.last = MIN(clamped_cell_index(p_high, p_size, p_count) + 1, p_count - 1);
	return range;
}

// The profiler area of the level's cell reads, named once.
const String &cell_read_area() {
	static const String name("MapCollision collide_volume get_cell");
	return name;
}

// The profiler area of the query's separations, within the query's own.
QueryAreas::Area *separate_area() {
	static QueryAreas::Area *const area = QueryAreas::physics_area("MapCollision collide_volume separate");
	return area;
}

// How far apart a cell's volume and the query's box may still be separated.
const real_t CONTACT_REACH = 0.01;

// The query's reach box, met by a cell's turned theme box moved to its
// cell with the comparisons Rect3::intersects makes, taken together
// without a branch each: the outcome changes from one cell of the ring to
// the next, which a branch per comparison mispredicts.
struct CellReach {
	Vector3 low, high;

	explicit CellReach(const Rect3 &p_reach) :
			low(p_reach.pos), high(p_reach.pos + p_reach.size) {}
	bool meets(const Rect3 &p_box, const Vector3 &p_offset) const {
		Vector3 from = p_box.pos + p_offset;
		Vector3 to = from + p_box.size;
		return !((from.x > high.x) | (to.x < low.x) | (from.y > high.y) | (to.y < low.y) | (from.z > high.z) | (to.z < low.z));
	}
};

// The face of a cell box the walk leaves through, as the plane and the
// grid step across it.
struct CellExit {
	Plane plane;
	int step[3]; // column, floor, row
};

} // namespace

MapCollision::MapCollision(MapData *p_map_data, const IRef<Map> &p_map) :
		map(p_map) {
	map_data.set(p_map_data);
	real_t half = map.is_null() ? 0 : map->get_cell_size() / 2;
	for (int i = 0; i < 4; i++) {
		placement[i].load_translate(half, 0, half);
		placement[i].rotate_y(i * Math_PI / 2);
	}
	inv_inertia.load_scale(1e-7, 1e-7, 1e-7);
}

PhysicsBody::ImpulseHandling MapCollision::get_impulse_handling() const {
	return typeid(*this) == typeid(MapCollision) ? IMPULSES_IGNORED : IMPULSES_BY_CALL;
}

Rect3 MapCollision::get_aabb() const {
	if (map.is_null())
		return Rect3();
	Rect3 box(Vector3(), Vector3(map->get_cell_size() * map->get_column_count(), map->get_floor_height() * map->get_floor_count(), map->get_cell_size() * map->get_row_count()));
	transform.transform_aabb(box);
	return box;
}

const FloorThemeModel *MapCollision::solid_theme(int p_column, int p_floor, int p_row, Cell &r_cell) const {
	{
		PhysicsMetricsArea area(cell_read_area());
		r_cell = map->get_cell(p_floor, p_column, p_row);
	}
	return theme_volume_of(r_cell);
}

const FloorThemeModel *MapCollision::theme_volume_of(const Cell &p_cell) const {
	if (p_cell.is_empty() || !map_data)
		return nullptr;
	const FloorThemeModel &theme = map_data->get_floor(p_cell.floor_theme);
	return theme.volume.is_null() ? nullptr : &theme;
}

const MapCollision::CellLook &MapCollision::look_up(const Cell &p_cell, CellLook &r_last) {
	r_last.key = CellLook::key_of(p_cell);
	r_last.theme = theme_volume_of(p_cell);
	if (r_last.theme)
		r_last.box = turned_themes.get_box(p_cell.floor_theme, r_last.theme->volume, p_cell.floor_orientation, placement);
	return r_last;
}

Matrix4 MapCollision::cell_transform(const Cell &p_cell, int p_column, int p_floor, int p_row) const {
	Matrix4 m = placement[p_cell.floor_orientation];
	m.m[12] += p_column * map->get_cell_size();
	m.m[13] += p_floor * map->get_floor_height();
	m.m[14] += p_row * map->get_cell_size();
	return m;
}

VolumeSeparatorManager *MapCollision::get_separator_manager() const {
	Physics *world = get_physics();
	BroadPhase *broad_phase = world ? world->get_broad_phase() : nullptr;
	return broad_phase ? broad_phase->get_volume_separator_manager() : nullptr;
}

void MapCollision::find_reached_cells(const Rect3 &p_bounds, const Rect3 &p_reach, std::vector<ReachedCell> &r_reached) {
	r_reached.clear();
	real_t cs = map->get_cell_size(), fh = map->get_floor_height();
	Vector3 far = p_bounds.pos + p_bounds.size;
	CellRange columns = widened_range(p_bounds.pos.x, far.x, cs, map->get_column_count());
	CellRange floors = widened_range(p_bounds.pos.y, far.y, fh, map->get_floor_count());
	CellRange rows = widened_range(p_bounds.pos.z, far.z, cs, map->get_row_count());
	CellReach reach(p_reach);
	CellLook last;
	for (int y = floors.first; y <= floors.last; y++) {
		const Floor *floor = map->get_floor(y);
		for (int z = rows.first; z <= rows.last; z++) {
			const Row *row = floor->get_row(z);
			if (!row)
				continue;
			row->visit_span(columns.first, columns.last + 1, [&](const Cell &p_cell) {
				const CellLook &look = last.key == CellLook::key_of(p_cell) ? last : look_up(p_cell, last);
				if (look.theme && reach.meets(look.box, Vector3(p_cell.col * cs, y * fh, z * cs)))
					r_reached.push_back(ReachedCell{ p_cell.col, y, z, p_cell, look.theme });
			});
		}
	}
	// The walk went row by row; contacts follow the column-first order.
	std::sort(r_reached.begin(), r_reached.end(), [](const ReachedCell &p_a, const ReachedCell &p_b) {
		if (p_a.column != p_b.column)
			return p_a.column < p_b.column;
		return p_a.floor != p_b.floor ? p_a.floor < p_b.floor : p_a.row < p_b.row;
	});
}

void MapCollision::collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) {
	ERR_FAIL_COND(!map);
	VolumeSeparatorManager *vs = get_separator_manager();
	ERR_FAIL_COND(!vs);
	static QueryAreas::Area *const query_area = QueryAreas::physics_area("MapCollision collide_volume");
	static QueryAreas::Area *const cell_reads = QueryAreas::physics_area(cell_read_area());
	QueryAreas areas;
	// The cell reads are timed once per query: a clock read per cell cost
	// more than the cell reads themselves.
	areas.begin({ query_area, cell_reads });
	Rect3 bounds = p_volume->compute_AABB(p_transform);
	// The walk takes a ring of cells around the box, but a body resting in
	// one cell touches only that one: the others are skipped on their
	// boxes. The margin keeps touching volumes (depth 0) and rounding in
	// the separators' own tests on the separating side.
	Rect3 reach = bounds;
	reach.grow_by(CONTACT_REACH);
	std::vector<ReachedCell> reached;
	reached.swap(spare_reached);
	turned_themes.begin_query();
	find_reached_cells(bounds, reach, reached);
	if (!reached.empty())
		separate_reached(reached, *p_volume.ptr(), p_transform, *vs, p_handler, areas);
	reached.swap(spare_reached);
}

bool MapCollision::BlockSeparatorChoice::answers_for(const VolumeSeparatorManager &p_separators) const {
	return separators == &p_separators && separator_count == p_separators.volume_separator_count && (found_index < 0 || p_separators.separators[found_index] == found);
}

void MapCollision::BlockSeparatorChoice::ask(const VolumeSeparatorManager &p_separators, const Volume &p_block, const SphereVolume &p_sphere) {
	*this = BlockSeparatorChoice();
	separators = &p_separators;
	separator_count = p_separators.volume_separator_count;
	found = p_separators.find_separator(p_block, p_sphere);
	for (int i = 0; found && found_index < 0 && i < separator_count; i++)
		if (p_separators.separators[i] == found)
			found_index = i;
	sphere_convex = found_index >= 0 && typeid(*found) == typeid(SphereConvexSeparator);
	area = sphere_convex ? QueryAreas::physics_area(p_separators.area_names[found_index]) : nullptr;
}

struct MapCollision::SphereQuery {
	const SphereVolume &sphere;
	const Matrix4 &transform;
	const VolumeSeparatorManager &separators;
	TurnedThemes &themes;
	BlockSeparatorChoice &choice;
	bool separating = false; // the cell reads have ended and the separations begun

	// The block test of the cell's volume, or null when the cell needs the
	// separators: its volume is no block, or its pairs with the sphere go
	// to another separator than the one the block test stands for.
	const SphereBlockSeparator *block_of(const ReachedCell &p_cell, const Matrix4 *p_placements) {
		const SphereBlockSeparator *block = themes.get_block(p_cell.cell.floor_theme, p_cell.theme->volume, p_cell.cell.floor_orientation, p_placements);
		if (!block)
			return nullptr;
		if (!choice.answers_for(separators))
			choice.ask(separators, *p_cell.theme->volume.ptr(), sphere);
		return choice.sphere_convex ? block : nullptr;
	}

	SphereQuery(const SphereVolume &p_sphere, const Matrix4 &p_transform, const VolumeSeparatorManager &p_separators, TurnedThemes &p_themes, BlockSeparatorChoice &p_choice) :
			sphere(p_sphere), transform(p_transform), separators(p_separators), themes(p_themes), choice(p_choice) {}
};

void MapCollision::separate_reached(const std::vector<ReachedCell> &p_reached, const Volume &p_volume, const Matrix4 &p_transform, const VolumeSeparatorManager &p_separators, VolumeContactHandler *p_handler, QueryAreas &r_areas) {
	auto separate_generally = [&](const ReachedCell &p_cell) {
		p_separators.separate(*p_cell.theme->volume.ptr(), cell_transform(p_cell.cell, p_cell.column, p_cell.floor, p_cell.row), p_volume, p_transform, p_handler);
	};
	if (typeid(p_volume) != typeid(SphereVolume)) {
		r_areas.end_and_begin(1, { separate_area() });
		for (const ReachedCell &r : p_reached)
			separate_generally(r);
		return;
	}
	SphereQuery query(static_cast<const SphereVolume &>(p_volume), p_transform, p_separators, turned_themes, block_separator);
	for (size_t next = 0; next < p_reached.size();) {
		next = separate_blocks(query, p_reached, next, p_handler, r_areas);
		if (next == p_reached.size())
			break;
		if (!query.separating)
			r_areas.end_and_begin(1, { separate_area() });
		query.separating = true;
		separate_generally(p_reached[next++]);
	}
}

size_t MapCollision::separate_blocks(SphereQuery &p_query, const std::vector<ReachedCell> &p_reached, size_t p_first, VolumeContactHandler *p_handler, QueryAreas &r_areas) {
	const SphereBlockSeparator *block = p_query.block_of(p_reached[p_first], placement);
	if (!block)
		return p_first;
	// The areas the separators time, once for the whole run; the first run
	// of a query ends the cell reads and begins the separations at the
	// same clock read.
	static QueryAreas::Area *const separators_area = QueryAreas::physics_area("VolumeSeparatorManager separate");
	if (p_query.separating)
		r_areas.begin({ separators_area, p_query.choice.area });
	else
		r_areas.end_and_begin(1, { separate_area(), separators_area, p_query.choice.area });
	p_query.separating = true;
	size_t next = p_first;
	while (block) {
		const ReachedCell &r = p_reached[next];
		if (block->separate(cell_transform(r.cell, r.column, r.floor, r.row), p_query.sphere, p_query.transform, p_handler) == SphereBlockSeparator::UNDECIDED)
			break;
		next++;
		block = next < p_reached.size() ? p_query.block_of(p_reached[next], placement) : nullptr;
	}
	// The separators time these areas themselves; a run that ends the query
	// leaves them to end with it, at its last clock read.
	if (next < p_reached.size())
		r_areas.end(2);
	return next;
}

bool MapCollision::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	if (map.is_null())
		return false;
	real_t cs = map->get_cell_size(), fh = map->get_floor_height();
	int counts[3] = { map->get_column_count(), map->get_floor_count(), map->get_row_count() };
	Vector3 probe = (p_to - p_from).get_normalized() * MIN(fh, cs);
	int cell[3] = { clamped_cell_index(p_from.x, cs, counts[0]), clamped_cell_index(p_from.y, fh, counts[1]), clamped_cell_index(p_from.z, cs, counts[2]) };
	Vector3 current = p_from;
	const int max_steps = counts[0] + counts[1] + counts[2] + 3;
	for (int steps = 0; cell[0] >= 0 && cell[1] >= 0 && cell[2] >= 0 && cell[0] < counts[0] && cell[1] < counts[1] && cell[2] < counts[2]; steps++) {
		ERR_FAIL_COND_V(steps == max_steps, false);
		Cell content;
		if (const FloorThemeModel *theme = solid_theme(cell[0], cell[1], cell[2], content)) {
			Matrix4 m = cell_transform(content, cell[0], cell[1], cell[2]);
			Vector3 point, normal;
			if (theme->volume->intersect_segment(m, p_from, p_to, point, normal)) {
				r_point = point;
				r_normal = normal;
				return true;
			}
		}
		Vector3 corner(cell[0] * cs, cell[1] * fh, cell[2] * cs);
		const CellExit exits[6] = {
			{ Plane(Vector3(1, 0, 0), corner.x + cs), { 1, 0, 0 } },
			{ Plane(Vector3(-1, 0, 0), -corner.x), { -1, 0, 0 } },
			{ Plane(Vector3(0, 1, 0), corner.y + fh), { 0, 1, 0 } },
			{ Plane(Vector3(0, -1, 0), -corner.y), { 0, -1, 0 } },
			{ Plane(Vector3(0, 0, 1), corner.z + cs), { 0, 0, 1 } },
			{ Plane(Vector3(0, 0, -1), -corner.z), { 0, 0, -1 } },
		};
		const CellExit *chosen = nullptr;
		Vector3 exit_point;
		for (const CellExit &exit : exits) {
			Vector3 hit;
			if (exit.plane.normal.dot(probe) < 0 || exit.plane.get_intersection_with_segment(current, p_to, &hit, 1e-5) == Plane::INTERSECT_NONE)
				continue;
			if (!chosen || hit.squared_distance_to(current) < exit_point.squared_distance_to(current)) {
				chosen = &exit;
				exit_point = hit;
			}
		}
		if (!chosen)
			return false; // the segment ends in this cell
		for (int axis = 0; axis < 3; axis++)
			cell[axis] += chosen->step[axis];
		current = exit_point;
	}
	return false;
}

} // namespace Zennavold
