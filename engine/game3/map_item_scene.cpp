/*
 * Ties a placed item's node to the level editor and to teleport play. Placing the item records its
 * grid position and lists the visual and collision nodes below it; later changes run over those
 * lists instead of walking the tree again. Scripts and the editor reach it through named calls
 * arriving at _call, which end in set_nodes_state. The lists hold weak references, so they must be
 * collected again after the subtree changes.
 */
#include "game3/map_item_scene.h"

#include "game3/map.h"
#include "scene/nodes/visual_node.h"

namespace Zennavold {

MapItemScene::MapItemScene() {
	// Connecting both signals here is what routes named calls to _call and node events to _event;
	// neither is called directly in this class.
	Method3<const String &, const List<Variant> &, Variant &> call_method;
	call_method.set(this, &MapItemScene::_call);
	call_signal.connect(call_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &MapItemScene::_event);
	event_signal.connect(event_method);
}

MapItemScene::~MapItemScene() {
	visual_nodes.clear();
	collision_nodes.clear();
}

void MapItemScene::set_map(Map *p_map) {
	map = WeakRef<Map>(p_map);
}

IRef<Map> MapItemScene::get_map() const {
	return map.get_ref();
}

void MapItemScene::set_position(int p_floor, int p_column, int p_row, int p_orientation) {
	floor = p_floor;
	column = p_column;
	row = p_row;
	orientation = p_orientation;
	if (floor >= 0)
		collect_nodes();
}

Vector3 MapItemScene::get_position() const {
	return Vector3(column, floor, row);
}

void MapItemScene::collect_nodes() {
	visual_nodes.clear();
	collision_nodes.clear();
	collect_into(visual_nodes, this, "VisualNode");
	collect_into(collision_nodes, this, "CollisionNode");
}

// Depth first, children in index order; this node itself is never listed.
void MapItemScene::collect_into(List<WeakRef<Node> > &r_list, const Node *p_from, const char *p_type) const {
	for (int i = 0; i < p_from->get_child_count(); i++) {
		IRef<Node> child = p_from->get_child_by_index(i);
		if (child->is_type(p_type))
			r_list.push_back(WeakRef<Node>(child));
		// Descends below matching nodes too, so a visual node nested in another is listed as well.
		collect_into(r_list, child.ptr(), p_type);
	}
}

void MapItemScene::set_nodes_state(bool p_visible, const IRef<Material> &p_material) {
	for (const List<WeakRef<Node> >::Iterator *E = visual_nodes.begin(); E; E = E->next()) {
		// The counted reference keeps the node alive for this pass of the loop.
		IRef<Node> node = E->get().get_ref();
		VisualNode *vis = node.is_null() ? nullptr : dynamic_cast<VisualNode *>(node.ptr());
		ERR_FAIL_COND(!vis);
		vis->set("visible", p_visible);
		vis->set("extra_material", Variant(IObjRef(p_material)));
	}
}

// Collision nodes are told by property, so any node that declares itself a
// CollisionNode takes part.
void MapItemScene::set_teleport_mode(bool p_on) {
	for (const List<WeakRef<Node> >::Iterator *E = collision_nodes.begin(); E; E = E->next()) {
		IRef<Node> node = E->get().get_ref();
		Node *col = !node.is_null() && node->is_type("CollisionNode") ? node.ptr() : nullptr;
		ERR_FAIL_COND(!col);
		col->set("teleports", p_on);
	}
}

void MapItemScene::_call(const String &p_method, const List<Variant> &p_params, Variant &r_result) {
	if (p_method == "set_nodes_state")
		call_set_nodes_state(p_params);
	else if (p_method == "edit_mode_changed")
		edit_mode_changed();
}

void MapItemScene::call_set_nodes_state(const List<Variant> &p_params) {
	ERR_FAIL_COND(p_params.size() < 1);
	IRef<Material> material;
	// The material is optional; without it a null one is passed on, which clears extra_material on
	// the nodes.
	if (p_params.size() > 1)
		material = IRef<Material>(p_params[1].get_IOBJ());
	set_nodes_state(p_params[0].get_bool(), material);
}

void MapItemScene::_event(Node::EventType p_event) {
	if (p_event != EVENT_CONFIGURE && p_event != EVENT_ENTER_SCENE)
		return;
	Map *m = map.ptr();
	// In edit mode a placed item (floor other than -1) collects again, so nodes added since
	// set_position are found.
	if (m && floor != -1 && m->is_edit_mode())
		collect_nodes();
}

bool MapItemScene::editor_state_unchanged(const Map *p_map, int p_difference) {
	const Map::Edit &edit = p_map->get_edit_data();
	if (last_edit_mode == edit.edit_mode && last_highlight == edit.highlight && last_floor_difference == p_difference && last_floors_above == edit.floors_above_count && last_floors_below == edit.floors_below_count)
		return true;
	last_edit_mode = edit.edit_mode;
	last_highlight = edit.highlight;
	last_floor_difference = p_difference;
	last_floors_above = edit.floors_above_count;
	last_floors_below = edit.floors_below_count;
	return false;
}

void MapItemScene::edit_mode_changed() {
	IRef<Map> hold = map.get_ref();
	if (hold.is_null())
		return;
	const Map::Edit &edit = hold->get_edit_data();
	if (!edit.edit_mode) {
		// Restores visibility and drops the tint once, on leaving edit mode. Resetting
		// last_edit_mode alone is enough: the next edit state then differs from the cache and is
		// applied in full.
		if (last_edit_mode)
			set_nodes_state(true);
		last_edit_mode = false;
		return;
	}
	// Negative below the active level, positive above. With level 5 active and one floor shown
	// below, floor 4 gives -1 and is shown, floor 3 gives -2 and is hidden.
	int d = floor - edit.active_level;
	if (editor_state_unchanged(hold.ptr(), d))
		return;
	IRef<Material> none;
	if (d == 0)
		set_nodes_state(true, edit.highlight ? edit.current_floor_material : none);
	else if (d < 0 && d < -edit.floors_below_count)
		set_nodes_state(false);
	else if (d < 0)
		set_nodes_state(true, edit.highlight ? edit.material_floor_below : none);
	else if (d > edit.floors_above_count)
		set_nodes_state(false);
	else
		set_nodes_state(true, edit.highlight ? edit.material_floor_above : none);
}

} // namespace Zennavold
