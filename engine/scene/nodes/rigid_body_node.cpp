/*
 * Makes a rigid body from a volume and lets the node follow it. The node keeps mass, friction and
 * bounce itself, so they can be set before a body exists and carry over when set_volume replaces
 * it. Once a body is there, the process callback copies its transform to the node, while the scene
 * events register the body with the world or take it out.
 */
#include "scene/nodes/rigid_body_node.h"

RigidBodyNode::RigidBodyNode() {
	set_matrix_mode(MATRIX_MODE_GLOBAL);
	set_process_flags(MODE_FLAG_GAME | CALLBACK_FLAG_POST);
	Method2<const String &, const Variant &> set_method;
	set_method.set(this, &RigidBodyNode::_set);
	set_signal.connect(set_method);
	Method2<const String &, Variant &> get_method;
	get_method.set(this, &RigidBodyNode::_get);
	get_signal.connect(get_method);
	Method1<List<IAPI::PropertyInfo> *> list_method;
	list_method.set(this, &RigidBodyNode::_get_property_list);
	get_property_list_signal.connect(list_method);
	Method2<const String &, IAPI::PropertyHint &> hint_method;
	hint_method.set(this, &RigidBodyNode::_get_property_hint);
	get_property_hint_signal.connect(hint_method);
	Method1<List<IAPI::MethodInfo> *> methods_method;
	methods_method.set(this, &RigidBodyNode::_get_method_list);
	get_method_list_signal.connect(methods_method);
	// Kept as a member, unlike the other method objects here, because _process_callback passes
	// this same connection to set_global_matrix_past on each call.
	event_method.set(this, &RigidBodyNode::_process_events);
	event_signal.connect(event_method);
	Method2<Uint32, float> process_method;
	process_method.set(this, &RigidBodyNode::_process_callback);
	process_signal.connect(process_method);
}

// The new body starts where the node is, so a stored scene's bodies load
// in place instead of at the world origin.
void RigidBodyNode::set_volume(IRef<Volume> p_volume) {
	if (p_volume.is_null())
		return;
	// The old body is freed before the new one is made, so pointers from an earlier get_rigid_body
	// are dead after this line.
	rigid_body.clear();
	RigidBody *body = memnew(RigidBody(mass, p_volume));
	if (!body)
		return; // the pool reported
	// Everything is set before rigid_body.set, which registers the body at once; registering first
	// would put it in the world with a wrong place and surface.
	body->set_friction(friction);
	body->set_bounce(bounce);
	body->set_transform(get_global_matrix());
	volume = p_volume;
	rigid_body.set(body);
	IRef<Node> owner = get_owner();
	if (!owner.is_null())
		body->set_owner(owner);
}

// Without a body the value is only remembered: set_mass(5) followed by set_volume constructs the
// body with mass 5.
void RigidBodyNode::set_mass(float p_mass) {
	if (get_rigid_body())
		get_rigid_body()->set_mass(p_mass);
	mass = p_mass;
}

void RigidBodyNode::set_friction(float p_friction) {
	friction = p_friction;
	if (get_rigid_body())
		get_rigid_body()->set_friction(friction);
}

void RigidBodyNode::set_bounce(float p_bounce) {
	bounce = p_bounce;
	if (get_rigid_body())
		get_rigid_body()->set_bounce(bounce);
}

// The body is the one set_volume made, of RigidBody's own class: its
// transform is read in place, without a virtual call or a copy.
void RigidBodyNode::_process_callback(Uint32 p_flag, float p_step) {
	// There is no body until a volume is given, and the node then keeps the matrix it has.
	if (const RigidBody *body = get_rigid_body())
		set_global_matrix_past(body->own_transform(), event_method);
}

// Leaving the scene takes the body out of the world without freeing it, so entering again
// registers the same body.
void RigidBodyNode::_process_events(Node::EventType p_event) {
	if (p_event == EVENT_ENTER_SCENE)
		rigid_body.enter_scene();
	else if (p_event == EVENT_EXIT_SCENE)
		rigid_body.exit_scene();
}

// Setting the property goes through set_volume and so builds a new body, even for the volume
// already in use. Values that are not objects are ignored.
void RigidBodyNode::_set(const String &p_path, const Variant &p_value) {
	if (p_path == "volume" && p_value.get_type() == Variant::IOBJ)
		set_volume(p_value.get_IOBJ());
}

void RigidBodyNode::_get(const String &p_path, Variant &r_value) {
	if (p_path == "volume")
		r_value = IObjRef(volume);
}

// Mass, friction and bounce are not listed, so they reach the node only through their setters.
void RigidBodyNode::_get_property_list(List<IAPI::PropertyInfo> *p_list) {
	p_list->push_back(IAPI::PropertyInfo(Variant::IOBJ, "volume"));
}

void RigidBodyNode::_get_property_hint(const String &p_path, IAPI::PropertyHint &r_hint) {
	if (p_path == "volume")
		r_hint = IAPI::PropertyHint(IAPI::PropertyHint::HINT_IOBJ_TYPE, "Volume");
}

// Listed for the editor; no call of it does anything yet.
void RigidBodyNode::_get_method_list(List<IAPI::MethodInfo> *p_list) {
	p_list->push_back(IAPI::MethodInfo("show_collision"));
}
