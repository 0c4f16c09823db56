#include "physics/physics_body.h"

#include "physics/physics.h"
#include "types/script_detach.h"

Uint64 PhysicsBody::last_serial = 0;

Vector3 PhysicsBody::get_velocity_at_point(const Vector3 &p_point) const {
	return get_linear_velocity() + get_angular_velocity().cross(p_point);
}

void PhysicsBody::reset_velocity() {
	set_linear_velocity(Vector3());
	set_angular_velocity(Vector3());
}

void PhysicsBody::notify_contact(PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal) {
	unfreeze(false);
}

bool PhysicsBody::intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const {
	ERR_FAIL_COND_V(is_pure_collision(), false);
	IRef<Volume> v = get_volume();
	ERR_FAIL_COND_V(v.is_null(), false);
	return v->intersect_segment(get_transform(), p_from, p_to, r_point, r_normal);
}

void PhysicsBody::freeze() {
	if (is_freezen() || !can_freeze())
		return;
	freeze_time_left = Math::random(2, 3);
	idle_time = 0;
}

void PhysicsBody::unfreeze(bool p_force) {
	if (!p_force && !is_freezen())
		return;
	idle_time = 0;
	freeze_time_left = 0;
}

void PhysicsBody::try_to_freeze() {
	if (!is_freezen() && idle_time > 0.2)
		freeze();
}

// A frozen body only counts down (and wakes when its time runs out); an
// awake one counts its rest, which any speed above 0.1 restarts.
void PhysicsBody::update_freeze(float p_step) {
	if (is_freezen()) {
		freeze_time_left = MAX(freeze_time_left - p_step, 0.0f);
		return;
	}
	idle_time += p_step;
	if (get_linear_velocity().squared_length() > 0.01 || get_angular_velocity().squared_length() > 0.01)
		idle_time = 0;
	try_to_freeze();
}

PhysicsBody::PhysicsBody() :
		serial(++last_serial) {
}

// A script still holding the body gets "invalid 'self'" from then on.
PhysicsBody::~PhysicsBody() {
	if (_ps)
		_ps->remove_body(this);
	script_detach(this);
}
