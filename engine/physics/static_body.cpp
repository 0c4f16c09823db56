#include "physics/static_body.h"

#include <typeinfo>

namespace {

// The turn from a to b about their common normal, per second of the step;
// zero when they are (almost) parallel.
Vector3 turn(Vector3 p_a, Vector3 p_b, float p_step) {
	p_a.normalize();
	p_b.normalize();
	float c = p_a.dot(p_b);
	if (fabsf(c) > 0.99999)
		return Vector3();
	Vector3 axis = p_a.cross(p_b).normalize();
	float s = axis.cross(p_a).normalize().dot(p_b);
	return axis * (float(Math::atan2(s, c)) / p_step);
}

Vector3 rotated_axis(const Matrix4 &p_transform, const Vector3 &p_axis) {
	Vector3 v = p_axis;
	p_transform.transform_no_translation(v);
	return v;
}

} // namespace

// The three axes' turns are added, not averaged: a turn by θ about one axis
// gives 2θ/step, from the two axes perpendicular to it.
void StaticBody::derive_velocities() const {
	if (step_time == 0)
		return;
	linear_velocity = (pending_transform.get_translation() - previous_transform.get_translation()) / step_time;
	const Vector3 axes[3] = { Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1) };
	angular_velocity = Vector3();
	for (const Vector3 &e : axes)
		angular_velocity += turn(rotated_axis(previous_transform, e), rotated_axis(pending_transform, e), step_time);
}

void StaticBody::teleport(const Matrix4 &p_transform) {
	previous_transform = p_transform;
	current_transform = p_transform;
	count_placement_change();
	linear_velocity = Vector3();
	angular_velocity = Vector3();
	pending = false;
	transform_changed.call();
}

// Asked for every contact of the body, in every step.
Matrix4 StaticBody::get_inv_inertia_tensor() const {
	static constexpr Matrix4 zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
	return zero;
}

PhysicsBody::ImpulseHandling StaticBody::get_impulse_handling() const {
	return typeid(*this) == typeid(StaticBody) ? IMPULSES_IGNORED : IMPULSES_BY_CALL;
}

void StaticBody::set_transform(const Matrix4 &p_transform) {
	pending_transform = p_transform;
	pending = true;
}

Rect3 StaticBody::get_aabb() const {
	ERR_FAIL_COND_V(volume.is_null(), Rect3());
	return volume->compute_AABB(current_transform);
}

Vector3 StaticBody::get_linear_velocity() const {
	if (pending)
		derive_velocities();
	return linear_velocity;
}

Vector3 StaticBody::get_angular_velocity() const {
	if (pending)
		derive_velocities();
	return angular_velocity;
}

void StaticBody::integrate_changes(float p_step) {
	step_time = p_step;
	if (pending)
		derive_velocities();
}

void StaticBody::integrate_forces(float p_step) {
	if (pending && first) {
		previous_transform = current_transform;
		first = false;
	}
}

void StaticBody::integrate_velocities(float p_step) {
	if (!pending)
		return;
	current_transform = pending_transform;
	previous_transform = pending_transform;
	count_placement_change();
	linear_velocity = Vector3();
	angular_velocity = Vector3();
	pending = false;
	transform_changed.call();
}

StaticBody::StaticBody(const IRef<Volume> &p_volume) :
		volume(p_volume) {
	keep_placement_count();
}
