#ifndef MAP_COLLISION_H
#define MAP_COLLISION_H

// A whole level as one immovable collision body.

#include "game3/map.h"
#include "game3/query_areas.h"
#include "game3/turned_themes.h"
#include "physics/physics_body.h"

#include <vector>

class VolumeSeparator;
struct VolumeSeparatorManager;

namespace Zennavold {

// Makes a level collidable without one body per cell: it never hands a
// volume to the separators but separates the other body's volume against
// the theme volume of each filled cell that body's box reaches, and walks
// the cells along a segment for segment queries. A sphere against a block
// cell goes through the block test, which gives the separators' contacts
// at a fraction of their cost. The walks work in level coordinates; the
// transform is reported but not applied to them.
// Invariant: placement[i] turns a theme volume by i quarter turns about Y
// around its cell's centre; it is built from the cell size at construction
// and not updated when the level changes.
class MapCollision : public PhysicsBody {
	// A filled cell whose theme volume may touch the query's box.
	struct ReachedCell {
		int column, floor, row;
		Cell cell;
		const FloorThemeModel *theme;
	};
	// What a walk found for the last theme and turn it met: neighbouring
	// cells mostly share both, so most cells look nothing up.
	// Invariant: while key is key_of a cell, theme is that cell's theme
	// when it has a volume (else null) and box, with a theme, its volume's
	// box turned by the cell's orientation.
	struct CellLook {
		int key = -1;
		const FloorThemeModel *theme = nullptr;
		Rect3 box;

		static int key_of(const Cell &p_cell) { return p_cell.floor_theme | p_cell.floor_orientation << 16; }
	};
	// What a sphere query knows of the cells' block tests.
	struct SphereQuery;
	// Which separator the registry gives a block's pairs with spheres, kept
	// from one query to the next: asking the registry and naming its
	// profiler area cost more than a block test. A block is exactly a
	// ConvexPolygonVolume and the registry picks by volume type, so one
	// answer serves every block.
	// Invariant: the answer holds while separators is the registry asked
	// and still counts separator_count, with found at found_index when
	// that is one.
	struct BlockSeparatorChoice {
		const VolumeSeparatorManager *separators = nullptr;
		int separator_count = 0;
		int found_index = -1; // -1 when no separator takes the pair
		const VolumeSeparator *found = nullptr;
		bool sphere_convex = false; // the found one is the separator the block test stands for
		QueryAreas::Area *area = nullptr; // its profiler area, while sphere_convex

		bool answers_for(const VolumeSeparatorManager &p_separators) const;
		void ask(const VolumeSeparatorManager &p_separators, const Volume &p_block, const SphereVolume &p_sphere);
	};

	IRef<Map> map;
	ScriptBorrowed<MapData> map_data; // not owned; null finds no theme volumes
	Matrix4 transform;
	Matrix4 inv_inertia; // made once: the solver reads it for every contact
	Matrix4 placement[4];
	// Room for a query's cells, kept between queries so that a query
	// allocates nothing once it has grown. A query takes it while it runs,
	// so a query made from within another (a contact handler that
	// queries) works on room of its own.
	std::vector<ReachedCell> spare_reached;
	TurnedThemes turned_themes; // the cells' boxes and block tests, kept between queries
	BlockSeparatorChoice block_separator;

	// Reads cell (p_column, p_floor, p_row) into r_cell; its theme when
	// that has a volume, else null.
	const FloorThemeModel *solid_theme(int p_column, int p_floor, int p_row, Cell &r_cell) const;
	// The cell's theme when that has a volume, else null.
	const FloorThemeModel *theme_volume_of(const Cell &p_cell) const;
	Matrix4 cell_transform(const Cell &p_cell, int p_column, int p_floor, int p_row) const;
	// Makes r_last p_cell's look.
	const CellLook &look_up(const Cell &p_cell, CellLook &r_last);
	// Fills r_reached with the filled cells within one cell of p_bounds
	// whose turned theme box meets p_reach, in column, floor, row order.
	void find_reached_cells(const Rect3 &p_bounds, const Rect3 &p_reach, std::vector<ReachedCell> &r_reached);
	VolumeSeparatorManager *get_separator_manager() const;
	// Separates the query's volume from each reached cell in order: a
	// sphere through the block test where that decides, anything else
	// through the separators. The cell reads, the innermost area open in
	// r_areas, end where the separations begin.
	void separate_reached(const std::vector<ReachedCell> &p_reached, const Volume &p_volume, const Matrix4 &p_transform, const VolumeSeparatorManager &p_separators, VolumeContactHandler *p_handler, QueryAreas &r_areas);
	// Runs the block test on the cells from p_first on while it decides,
	// timed as one separation within r_areas (the query's first separations
	// begin where its cell reads end); the index of the first cell it
	// leaves.
	size_t separate_blocks(SphereQuery &p_query, const std::vector<ReachedCell> &p_reached, size_t p_first, VolumeContactHandler *p_handler, QueryAreas &r_areas);

public:
	float get_friction() const override { return 1.0f; }
	float get_bounce() const override { return 0; }
	float get_mass() const override { return 0; }
	float get_inv_mass() const override { return 0; }
	Matrix4 get_inv_inertia_tensor() const override { return inv_inertia; }
	// The level never moves, so the solver may read it once per step and
	// skip its impulses; a subclass may answer otherwise.
	ImpulseHandling get_impulse_handling() const override;
	int get_flags() const override { return FLAG_STATIC; }
	Matrix4 get_transform() const override { return transform; }
	void set_transform(const Matrix4 &p_transform) override { transform = p_transform; }
	IRef<Volume> get_volume() const override { return IRef<Volume>(); }
	Rect3 get_aabb() const override;
	Vector3 get_linear_velocity() const override { return Vector3(); }
	Vector3 get_angular_velocity() const override { return Vector3(); }
	void set_linear_velocity(const Vector3 &p_velocity) override {}
	void set_angular_velocity(const Vector3 &p_velocity) override {}
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {}
	bool is_pure_collision() const override { return true; }
	// The level's point comes first in every contact.
	void collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) override;
	// The first filled cell along the segment whose theme volume the whole
	// segment hits; the walk stops after column + floor + row count + 3
	// cells, with a report.
	bool intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const override;
	void integrate_forces(float p_step) override {}
	void integrate_velocities(float p_step) override {}
	bool can_freeze() const override { return false; }

	MapCollision(MapData *p_map_data, const IRef<Map> &p_map);
};

} // namespace Zennavold

#endif
