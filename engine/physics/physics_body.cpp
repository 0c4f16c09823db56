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

void PhysicsBody::fall_asleep() {
	freeze_time_left = Math::random(2, 3);
	idle_time = 0;
}

void PhysicsBody::count_rest(float p_step, bool p_moving) {
	idle_time += p_step;
	if (p_moving)
		idle_time = 0;
}

void PhysicsBody::freeze() {
	if (is_freezen() || !can_freeze())
		return;
	fall_asleep();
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
		count_down_sleep(p_step);
		return;
	}
	count_rest(p_step, beyond_rest(get_linear_velocity()) || beyond_rest(get_angular_velocity()));
	try_to_freeze();
}

// Awake after count_rest as before it: try_to_freeze and freeze then ask
// only the rest and can_freeze.
void PhysicsBody::update_own_freeze(float p_step, const Vector3 &p_linear, const Vector3 &p_angular, bool p_can_freeze) {
	if (freeze_time_left > 0) {
		count_down_sleep(p_step);
		return;
	}
	count_rest(p_step, beyond_rest(p_linear) || beyond_rest(p_angular));
	if (idle_time > 0.2 && p_can_freeze)
		fall_asleep();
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
