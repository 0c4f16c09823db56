#ifndef PHYSICS_BODY_NODE_H
#define PHYSICS_BODY_NODE_H

#include "physics/character_body.h"
#include "physics/rigid_body.h"
#include "scene/nodes/scene_body.h"
#include "scene/nodes/node.h"

// A node that a script-made body carries: a rigid or a character body that
// a create call makes (replacing the previous one), starting where the node
// is. In the post phase of every game frame the node takes the body's
// transform as its global matrix; moving the node does not move the body.
class PhysicsBodyNode : public Node {
	SceneBody physics_body;

	// Hears only scene entry and exit: moves of the node pass it by.
	Method1<Node::EventType> event_method;
	void _process_events(Node::EventType p_event);
	void _process_callback(Uint32 p_flag, float p_step);
	// Owns, places and registers the new body; the old one went before.
	template <class T>
	T *adopt(T *p_body);

public:
	IOBJ_TYPE(PhysicsBodyNode, Node)

	PhysicsBody *get_physics_body() const { return physics_body.get(); }
	// Null, with a report and the current body kept, for a null volume.
	RigidBody *create_rigid_body(IRef<Volume> p_volume, float p_mass);
	// The misspelling is the name scripts call.
	CharacterBody *create_chacacter_body(IRef<Volume> p_volume, float p_mass);

	PhysicsBodyNode();
};

#endif
