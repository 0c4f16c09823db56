#ifndef VISUAL_NODE_H
#define VISUAL_NODE_H

#include "render/spatial_object_handle.h"
#include "scene/nodes/node.h"
#include "types/math/face3.h"

// The base of every node that draws. It owns one object of the renderer's
// spatial index and keeps that object's world box in step with the node:
// local_AABB under the global matrix while the node is visible and inside
// the scene tree, the all-zero box otherwise. The index alone decides what
// is drawn and calls back into the virtual draw(); a hidden node or one
// outside the tree is never drawn, whatever the index makes of its box.
class VisualNode : public Node {
	SpatialObjectHandle so; // made at init; empty when the index gave none
	Rect3 local_AABB; // what the node draws, in its own space
	bool visible = true;
	IRef<IAPI> extra_material;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _init();
	void _process_events(Node::EventType p_event);
	void draw_callback(const SpatialRenderData &p_data);
	bool can_be_seen() const { return visible && is_inside_scene_tree(); }

public:
	IOBJ_TYPE(VisualNode, Node)

	virtual void draw(const SpatialRenderData &p_data) = 0;
	virtual DVector<Face3> get_visible_geometry() const { return DVector<Face3>(); }

	Rect3 get_local_AABB() const { return local_AABB; }
	bool is_visible() const { return visible; }
	void set_visible(bool p_visible);
	void set_extra_material(IRef<IAPI> p_material) { extra_material = p_material; }
	IRef<IAPI> get_extra_material() const { return extra_material; }
	void set_local_AABB(const Rect3 &p_aabb);
	// Pushes the box the index should see now.
	void update_spatial_aabb();

	VisualNode();
};

#endif
