#ifndef MAP_RENDER_H
#define MAP_RENDER_H

// The scene node that draws a level and carries its collision body.

#include "game3/map_collision.h"
#include "render/spatial_object_handle.h"
#include "scene/nodes/camera_node.h"
#include "types/math/polygon_clipper.h"

namespace Zennavold {

// Draws a level through one spatial object whose box is the whole level,
// culling the grid itself: floors are walked outward from the camera's
// floor while they meet the view, each floor's rectangle is clipped by the
// frustum (widened by two cells) and only the cells of the rows and columns
// the clipped polygon covers are drawn. Near cells draw their theme's
// model, far ones their bundle, each bundle at most once per draw pass. In
// edit mode the floors around the active level are drawn instead, the
// active one with the editor overlays.
// The level's collision body is registered with the scene main loop's
// physics world while the node is inside the scene tree.
// Invariants: map_bounds is measured once, at construction; draw_pass only
// grows; camera_position is in the level's own space.
class MapRender : public Node {
	IRef<Map> map;
	ScriptBorrowed<MapData> map_data; // not owned; null draws no cells
	SpatialObjectHandle spatial_object; // empty when the index gave none
	MapCollision *collision_body; // owned
	Rect3 map_bounds; // the level's box in its own space
	IRef<CameraNode> forced_camera;
	Vector3 camera_position;
	int draw_pass = 0;
	bool visible = true;
	PolygonClipper clipper; // used by one draw_floor at a time

	void _init();
	void on_node_event(Node::EventType p_event);
	void on_property_set(const String &p_name, const Variant &p_value);
	void set_spatial_visible(bool p_visible);
	void draw(const SpatialRenderData &p_data);
	void build_planes(const SpatialRenderData &p_data, ConvexGroup &r_planes) const;
	void draw_edit_floors(const ConvexGroup &p_planes);
	void draw_play_floors(const ConvexGroup &p_planes);
	bool floor_exists(int p_floor) const;
	bool is_floor_visible(int p_floor, const ConvexGroup &p_planes) const;
	void floor_quad(int p_floor, Vector3 *r_points) const;
	void draw_floor(int p_floor, const ConvexGroup &p_planes, bool p_overlay);
	// The clipped floor polygon into r_points; its point count.
	int clip_floor(int p_floor, const ConvexGroup &p_planes, Vector3 *r_points);
	void scan_rows(int p_floor, const Vector3 *p_points, int p_count);
	void draw_row(int p_floor, int p_row, int p_first, int p_last);
	void draw_cell(int p_floor, int p_row, int p_column, const Cell &p_cell);
	IRef<Material> cell_override(int p_floor, int p_row, int p_column) const;
	bool draw_bundle(int p_floor, int p_row, int p_column, const IRef<Material> &p_override);

	// Edit overlays.
	void create_cursor_material();
	void draw_edit_grid(int p_floor);
	void draw_edit_cursor();
	void draw_edit_selection(int p_floor);
	void draw_clip_outline(const Vector3 *p_points, int p_count);

public:
	IOBJ_TYPE(MapRender, Node)

	IRef<Map> get_map() const { return map; }
	virtual Rect3 get_static_volume() const { return map_bounds; }
	void debug_set_force_camera(const IRef<CameraNode> &p_camera) { forced_camera = p_camera; }
	// For tests and tools: the level's collision body, owned by this node.
	MapCollision *get_collision_body() const { return collision_body; }

	MapRender(const IRef<Map> &p_map, MapData *p_map_data);
	~MapRender() override;
};

} // namespace Zennavold

#endif
