#include "scene/nodes/physics_body_node.h"

PhysicsBodyNode::PhysicsBodyNode() {
	set_matrix_mode(MATRIX_MODE_GLOBAL);
	set_process_flags(MODE_FLAG_GAME | CALLBACK_FLAG_POST);
	event_method.set(this, &PhysicsBodyNode::_process_events);
	event_signal.connect(event_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &PhysicsBodyNode::_process_callback);
	process_signal.connect(process_method);
}

// A body without a volume would sit in the world without a shape, so none
// is made for a null volume.
RigidBody *PhysicsBodyNode::create_rigid_body(IRef<Volume> p_volume, float p_mass) {
	ERR_FAIL_COND_V(p_volume.is_null(), nullptr);
	physics_body.clear();
	return adopt(memnew(RigidBody(p_mass, p_volume)));
}

CharacterBody *PhysicsBodyNode::create_chacacter_body(IRef<Volume> p_volume, float p_mass) {
	ERR_FAIL_COND_V(p_volume.is_null(), nullptr);
	physics_body.clear();
	return adopt(memnew(CharacterBody(p_mass, p_volume)));
}

// The body starts where the node is, so a stored scene's bodies load in
// place instead of at the world origin.
template <class T>
T *PhysicsBodyNode::adopt(T *p_body) {
	if (!p_body)
		return nullptr; // the pool reported
	p_body->set_transform(get_global_matrix());
	physics_body.set(p_body);
	return p_body;
}

void PhysicsBodyNode::_process_callback(Uint32 p_flag, float p_step) {
	if (physics_body.get())
		set_global_matrix_past(physics_body.get()->get_transform(), event_method);
}

void PhysicsBodyNode::_process_events(Node::EventType p_event) {
	if (p_event == EVENT_ENTER_SCENE)
		physics_body.enter_scene();
	else if (p_event == EVENT_EXIT_SCENE)
		physics_body.exit_scene();
}
