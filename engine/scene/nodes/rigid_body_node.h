#ifndef RIGID_BODY_NODE_H
#define RIGID_BODY_NODE_H

#include "physics/rigid_body.h"
#include "scene/nodes/scene_body.h"
#include "scene/nodes/node.h"

// A node that a rigid body carries: the world moves the body and, in the
// post phase of every game frame, the node takes the body's transform as
// its global matrix. Moving the node does not move the body. The body is
// made from the volume (and the node's mass, friction and bounce) by
// set_volume, starting where the node is.
class RigidBodyNode : public Node {
	IRef<Volume> volume;
	SceneBody rigid_body; // a RigidBody once a volume was given
	float friction = 1.0f;
	float bounce = 0;
	float mass = 1.0f;

	void _set(const String &p_path, const Variant &p_value);
	void _get(const String &p_path, Variant &r_value);
	void _get_property_list(List<IAPI::PropertyInfo> *p_list);
	void _get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint);
	void _get_method_list(List<IAPI::MethodInfo> *p_list);
	// Hears only scene entry and exit: moves of the node pass it by.
	Method1<Node::EventType> event_method;
	void _process_events(Node::EventType p_event);
	void _process_callback(Uint32 p_flag, float p_step);

public:
	IOBJ_TYPE(RigidBodyNode, Node)

	// A null volume keeps the current body.
	void set_volume(IRef<Volume> p_volume);
	IRef<Volume> get_volume() const { return volume; }
	RigidBody *get_rigid_body() const { return static_cast<RigidBody *>(rigid_body.get()); }
	void set_mass(float p_mass);
	float get_mass() const { return mass; }
	void set_friction(float p_friction);
	float get_friction() const { return friction; }
	void set_bounce(float p_bounce);
	float get_bounce() const { return bounce; }

	RigidBodyNode();
};

#endif
