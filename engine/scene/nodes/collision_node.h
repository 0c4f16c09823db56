#ifndef COLLISION_NODE_H
#define COLLISION_NODE_H

#include "collision/volume.h"
#include "render/spatial_object_handle.h"
#include "scene/nodes/node.h"

class StaticBody;

// A node that places a collision volume in the world: it owns a static body
// built around the volume, kept at the node's global matrix, and registered
// with the scene main loop's world exactly while the node is inside the
// scene tree. The surface settings (friction, bounce, extra flags,
// collidability, user data) are the node's; the body gets a copy of each
// whenever it is made or a setting changes. With "display" on, a spatial
// object draws convex volumes as translucent triangles; its box is the
// volume's while the node is in the scene, the empty box otherwise.
class CollisionNode : public Node {
	IRef<Volume> volume;
	StaticBody *static_body = nullptr; // owned; exists exactly while volume is non-null
	float friction = 1.0f;
	float bounce = 0;
	int flags = 1; // extra body flags; FLAG_STATIC
	bool collidable = true;
	bool teleports = false; // follow moves by jumping instead of sweeping
	Variant user_data;
	SpatialObjectHandle visual_debug; // filed while "display" is on

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _process_events(Node::EventType p_event);
	void _draw_visual_debug(const SpatialRenderData &p_data);

	void make_body();
	void free_body();
	void follow_matrix();
	void set_display(bool p_display);
	void update_debug_box();

public:
	IOBJ_TYPE(CollisionNode, Node)

	void set_volume(IRef<Volume> p_volume);
	IRef<Volume> get_volume() const { return volume; }
	StaticBody *get_static_body() const { return static_body; }
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }

	CollisionNode();
	~CollisionNode() override;
};

#endif
