#include "physics/rigid_body.h"

#include "physics/physics.h"

#include <typeinfo>

namespace {

float reciprocal_or_zero(float p_value) {
	return p_value != 0 ? 1 / p_value : 0;
}

// With a bottom row of 0, 0, 0, 1 the full product R·D·Rᵀ has only zeros
// outside its 3×3 block, each summed with a last +0, and 1 in the corner.
bool is_affine(const Matrix4 &p_transform) {
	const real_t *m = p_transform.m;
	return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
}

} // namespace

void RigidBody::set_mass(float p_mass) {
	count_placement_change();
	bool immovable = p_mass < 0;
	if (immovable) {
		mass = 10000000;
		inv_mass = 0;
	} else {
		if (p_mass == 0)
			p_mass = 1e-6f;
		inv_mass = 1 / p_mass;
		if (inv_mass < 1e-7)
			inv_mass = 0;
		mass = p_mass;
	}
	// An immovable body turns no more than it moves: its volume would answer
	// a negative inertia for a negative mass.
	inv_local_inertia = Vector3();
	if (!immovable && !volume.is_null()) {
		Vector3 inertia = volume->get_local_inertia(p_mass);
		inv_local_inertia = Vector3(reciprocal_or_zero(inertia.x), reciprocal_or_zero(inertia.y), reciprocal_or_zero(inertia.z));
	}
	compute_inv_inertia_tensor();
}

// R·D·Rᵀ, run each step for every body. R·D only scales R's columns, the
// same values the full product with D gives (the added zero products
// change at most the sign of a zero). For the usual transform only the
// 3×3 block is worked out: the same sums as the full product's, to the
// bit, without the products of whole matrices.
void RigidBody::compute_inv_inertia_tensor() {
	inv_inertia_current = true;
	if (!is_affine(transform)) {
		compute_inv_inertia_tensor_in_full();
		return;
	}
	const real_t *r = transform.m;
	// The columns of R·D; entry (row, column) of the product is then summed
	// in the full product's order, whose fourth term is 0·0.
	Vector3 scaled_x = Vector3(r[0], r[1], r[2]) * inv_local_inertia.x;
	Vector3 scaled_y = Vector3(r[4], r[5], r[6]) * inv_local_inertia.y;
	Vector3 scaled_z = Vector3(r[8], r[9], r[10]) * inv_local_inertia.z;
	real_t *t = inv_inertia_tensor.m;
	for (int column = 0; column < 3; column++) {
		Vector3 c = scaled_x * r[column] + scaled_y * r[4 + column] + scaled_z * r[8 + column] + Vector3();
		t[4 * column] = c.x;
		t[4 * column + 1] = c.y;
		t[4 * column + 2] = c.z;
		t[4 * column + 3] = 0;
	}
	t[12] = t[13] = t[14] = 0;
	t[15] = 1;
}

// For any transform, bottom row included.
void RigidBody::compute_inv_inertia_tensor_in_full() {
	Matrix4 scaled = transform;
	scaled.clear_translation();
	Matrix4 transposed = scaled;
	transposed.transpose();
	const real_t diagonal[3] = { inv_local_inertia.x, inv_local_inertia.y, inv_local_inertia.z };
	for (int column = 0; column < 3; column++)
		for (int row = 0; row < 4; row++)
			scaled.m[4 * column + row] *= diagonal[column];
	inv_inertia_tensor = scaled * transposed;
}

void RigidBody::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
	if (inv_mass == 0)
		return;
	linear_velocity += p_impulse * inv_mass;
	Vector3 turn = p_position.cross(p_impulse);
	inv_inertia_tensor.transform(turn);
	angular_velocity += turn;
}

// Comparing the object's class compares class names: the solver asks
// every body each step, so the answer is kept.
bool RigidBody::learn_exact_class() const {
	exact_class = typeid(*this) == typeid(RigidBody);
	return exact_class;
}

PhysicsBody::ImpulseHandling RigidBody::get_impulse_handling() const {
	return plain_impulses || is_exact_class() ? IMPULSES_ON_COPY : IMPULSES_BY_CALL;
}

void RigidBody::update_freeze(float p_step) {
	if (methods_are_own())
		update_own_freeze(p_step, linear_velocity, angular_velocity, RigidBody::can_freeze());
	else
		PhysicsBody::update_freeze(p_step);
}

// A damping factor is never negative, so a long step stops the body rather
// than reversing it.
void RigidBody::integrate_forces(float p_step) {
	if (affected_by_gravity && get_physics())
		linear_velocity += (get_physics()->get_world_settings()->gravity * mass) * (inv_mass * p_step);
	linear_velocity *= MAX(0.0f, 1 - p_step * linear_damp);
	angular_velocity *= MAX(0.0f, 1 - p_step * angular_damp);
}

void RigidBody::integrate_velocities(float p_step) {
	Vector3 origin = transform.get_translation();
	transform.clear_translation();
	float turn = angular_velocity.length();
	if (turn != 0) {
		Matrix4 rotation;
		rotation.load_rotate(angular_velocity / turn, turn * p_step);
		transform = rotation * transform;
		inv_inertia_current = false;
	}
	transform.set_translation(origin + linear_velocity * p_step);
	count_placement_change();
	if (!inv_inertia_current) // the translation plays no part in it
		compute_inv_inertia_tensor();
	transform_changed.call();
}

RigidBody::RigidBody(float p_mass, const IRef<Volume> &p_volume) :
		volume(p_volume) {
	keep_placement_count();
	set_mass(p_mass);
}

RigidBody::RigidBody(const IRef<Volume> &p_volume, float p_mass) :
		RigidBody(p_mass, p_volume) {
	ERR_FAIL_COND(p_volume.is_null());
}
