#ifndef MAP_ITEM_SCENE_H
#define MAP_ITEM_SCENE_H

// The scene node of one item placed in a level.

#include "render/material.h"
#include "scene/nodes/scene_node.h"

namespace Zennavold {

class Map;

// Carries the item's subtree and script. It remembers the visual and
// collision nodes of its subtree (weakly, as found at the last collection:
// later additions are not seen, deleted ones are stale until the next) so
// that the editor can dim, tint or hide the item by floor and gameplay can
// switch its collision nodes to teleport mode. The editor view cache holds
// what the last "edit_mode_changed" applied, so an unchanged editor state
// touches no node.
class MapItemScene : public SceneNode {
	WeakRef<Map> map;
	int floor = -1;
	int column = -1;
	int row = -1;
	int orientation = 0; // 0 to 3 quarter turns about y
	List<WeakRef<Node> > visual_nodes;
	List<WeakRef<Node> > collision_nodes;
	int last_floor_difference = 0;
	int last_floors_above = -1;
	int last_floors_below = -1;
	bool last_edit_mode = false;
	bool last_highlight = false;

	void _call(const String &p_method, const List<Variant> &p_params, Variant &r_result);
	void _event(Node::EventType p_event);
	void collect_nodes();
	void collect_into(List<WeakRef<Node> > &r_list, const Node *p_from, const char *p_type) const;
	void call_set_nodes_state(const List<Variant> &p_params);
	void edit_mode_changed();
	// True when the editor state equals the cached one; stores it otherwise.
	bool editor_state_unchanged(const Map *p_map, int p_difference);

public:
	IOBJ_TYPE(Zennavold::MapItemScene, SceneNode)

	// Kept weakly: the map owns its items, never the other way round.
	void set_map(Map *p_map);
	IRef<Map> get_map() const;
	// A floor >= 0 also collects the visual and collision nodes.
	void set_position(int p_floor, int p_column, int p_row, int p_orientation);
	// (column, floor, row).
	Vector3 get_position() const;
	int get_orientation() const { return orientation; }
	// Stops, reported, at the first entry that is gone or not a VisualNode.
	void set_nodes_state(bool p_visible, const IRef<Material> &p_material = IRef<Material>());
	// Stops, reported, at the first entry that is gone or not a CollisionNode.
	void set_teleport_mode(bool p_on);

	MapItemScene();
	~MapItemScene() override;
};

} // namespace Zennavold

#endif
