/*
 * Links a drawing node to its object in the renderer's spatial index. The constructor only
 * connects handlers; the index object is made in _init, when the init signal arrives. Changes of
 * visibility, local box, matrix or tree membership all end in update_spatial_aabb, which pushes a
 * new world box. Drawing runs the other way: the index calls draw_callback, which tests visibility
 * again before it passes on to the virtual draw.
 */
#include "scene/nodes/visual_node.h"

VisualNode::VisualNode() {
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &VisualNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &VisualNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &VisualNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &VisualNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method init_method;
	init_method.set(this, &VisualNode::_init);
	init_signal.connect(init_method);
	Method1<Node::EventType> event_method;
	event_method.set(this, &VisualNode::_process_events);
	event_signal.connect(event_method);
}

void VisualNode::_init() {
	Method1<const SpatialRenderData &> draw_method;
	draw_method.set(this, &VisualNode::draw_callback);
	so.create(this, draw_method);
	// If this fails the node stays usable, but it has no box to push and nothing in the index to
	// be drawn by.
	ERR_FAIL_COND(!so);
}

// The virtual call picks the most derived draw, a script override included;
// the node is held while it runs, since a script may let go of it there.
void VisualNode::draw_callback(const SpatialRenderData &p_data) {
	IRef<Node> hold = WeakRef<Node>(this).get_ref();
	if (can_be_seen())
		draw(p_data);
}

void VisualNode::set_visible(bool p_visible) {
	visible = p_visible;
	update_spatial_aabb();
}

void VisualNode::set_local_AABB(const Rect3 &p_aabb) {
	local_AABB = p_aabb;
	update_spatial_aabb();
}

void VisualNode::update_spatial_aabb() {
	// The setters may run before init or after a failed one; their values are stored all the same.
	if (!so)
		return;
	Rect3 box;
	if (can_be_seen()) {
		// Works on a copy, since transform_aabb changes the box in place; local_AABB itself would
		// be transformed again on each update.
		box = local_AABB;
		get_global_matrix().transform_aabb(box);
	}
	// The index takes a box without volume for "nothing to cull in".
	so->set_AABB(box.with_flat_sides_thickened());
}

void VisualNode::_process_events(Node::EventType p_event) {
	// A new matrix moves the world box, and entering or leaving the tree changes the result of
	// can_be_seen.
	if (p_event == EVENT_MATRIX_CHANGED || p_event == EVENT_ENTER_SCENE || p_event == EVENT_EXIT_SCENE)
		update_spatial_aabb();
}

void VisualNode::_set(const String &p_path, const Variant &p_value) {
	// Goes through the setter so that the index gets the new box as well.
	if (p_path == "visible")
		set_visible(p_value.get_bool());
	else if (p_path == "extra_material")
		extra_material = p_value.get_IOBJ();
}

void VisualNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "visible")
		r_value = visible;
	else if (p_path == "extra_material")
		r_value = IObjRef(extra_material);
}

void VisualNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	p_list->push_back(IAPI::PropertyInfo(Variant::BOOL, "visible"));
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "extra_material"));
}

void VisualNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	// The property list says only that this is an object; the hint adds which type is expected.
	if (p_path == "extra_material")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Material");
}
