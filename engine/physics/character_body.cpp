/*
 * Contacts feed a walking character that then moves once per physics step. notify_contact gathers
 * floor contacts and the floor's velocity; integrate_forces spends and clears them, turns the
 * facing, steers the horizontal velocity and adds gravity; integrate_velocities then moves the
 * position, rebuilds the transform and handles jump or hover. integrate_forces must come first, as
 * it stores the gravity normal that the later steps, set_jump and spin read. Between steps
 * linear_velocity includes the floor's share.
 */
#include "physics/character_body.h"

#include "physics/physics.h"

namespace {

const float BRAKE_ANGLE = 2.5132741228718345f; // 0.8 π: a reversal brakes first
const float MAX_SPEED = 34;

} // namespace

// A negative mass makes the body immovable. Zero becomes a tiny mass to avoid dividing by it, and
// a mass above 1e7 keeps its value but gets inverse mass 0.
void CharacterBody::set_mass(float p_mass) {
	if (p_mass < 0) {
		mass = 10000000;
		inv_mass = 0;
		return;
	}
	if (p_mass == 0)
		p_mass = 1e-6f;
	inv_mass = 1 / p_mass;
	if (inv_mass < 1e-7)
		inv_mass = 0;
	mass = p_mass;
}

Vector3 CharacterBody::get_gravity() const {
	if (get_physics())
		return get_physics()->get_world_settings()->gravity;
	return -transform.get_y();
}

bool CharacterBody::is_going_up() const {
	return get_physics() && get_gravity().dot(linear_velocity) < 0;
}

void CharacterBody::spin(float p_angle) {
	target_dir.rotate(gravity_normal, p_angle);
}

void CharacterBody::look_along_facing(const Vector3 &p_origin, const Vector3 &p_up) {
	transform.set_lookat(p_origin, p_origin - facing_vector, p_up);
}

// The target direction stays as it was, so later steps turn the facing back toward it.
void CharacterBody::set_facing_vector(const Vector3 &p_facing) {
	facing_vector = p_facing;
	look_along_facing(transform.get_translation(), -get_gravity().get_normalized());
}

// A zero inverse inertia means no impulse can turn the character.
Matrix4 CharacterBody::get_inv_inertia_tensor() const {
	Matrix4 zero;
	return zero.load_zero();
}

void CharacterBody::set_transform(const Matrix4 &p_transform) {
	position = p_transform.get_translation();
	transform.set_translation(position);
}

Rect3 CharacterBody::get_aabb() const {
	if (volume.is_null())
		return Rect3();
	return volume->compute_AABB(transform);
}

void CharacterBody::reset_velocity() {
	PhysicsBody::reset_velocity();
	// A stale applied share would be subtracted by the next integrate_forces from a velocity that
	// no longer holds it.
	applied_floor_velocity = Vector3();
	step_floor_velocity = Vector3();
}

void CharacterBody::notify_contact(PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal) {
	unfreeze(false);
	if (p_other->get_flags() & FLAG_INFLUENCE)
		return;
	Vector3 n = p_normal.get_normalized();
	applied_impulse += n;
	Vector3 down = get_gravity().get_normalized();
	// The normal must point along gravity, into the floor, to count.
	if (down.dot(n) < 0.8 || ignore_floor)
		return;
	floor_contact = true;
	// A mass of 100,000 or more also counts as immovable here.
	if (p_other->get_inv_mass() > 1e-5)
		return; // only immovable bodies carry the character
	Vector3 v = p_other->get_velocity_at_point(p_point);
	Vector3 tangential = v - down * v.dot(down);
	if (tangential.squared_length() > collected_floor_velocity.squared_length())
		collected_floor_velocity = tangential;
	floor_point_velocity = v;
}

// Turns u toward the unit direction d about the gravity axis: the angle
// left shrinks by step × turn speed of itself per step (less off the floor)
// and snaps to 0 once that fraction reaches 1. With the brake, a reversal
// on the floor first cuts u to 0.8 × step of itself.
Vector3 CharacterBody::turn(Vector3 p_u, const Vector3 &p_dir, float p_step, bool p_brake) const {
	Vector3 side = p_dir.cross(get_gravity()).normalize();
	float angle = atan2f(p_u.dot(side), p_u.dot(p_dir));
	if (fabsf(angle) < 0.001)
		return p_u;
	if (p_brake && is_on_floor() && fabsf(angle) > BRAKE_ANGLE)
		p_u *= 0.8f * p_step;
	float f = (is_on_floor() && !rising) ? 1 : jump_accel_dump;
	// With step 0.02 and turn speed 10 on the floor, an angle of 0.5 shrinks by 0.1 to 0.4.
	float delta = p_step * f * fabsf(angle) * turn_speed;
	float left = 0;
	if (fabsf(angle) >= delta)
		left = angle < 0 ? angle + delta : angle - delta;
	return (p_dir * cosf(left) + side * sinf(left)) * p_u.length();
}

// The horizontal velocity after one step of walking toward p_dir: the speed
// along it accelerates to the walking speed (or brakes above it), the
// sideways speed brakes to 0, both slower off the floor.
Vector3 CharacterBody::walked_velocity(const Vector3 &p_horizontal, const Vector3 &p_dir, float p_step) const {
	Vector3 old = p_horizontal, b = p_horizontal;
	if (!b.is_zero() && walk_max_velocity > 1e-5)
		b = turn(b, p_dir, p_step, true);
	float along = p_dir.dot(b);
	Vector3 sideways = b - p_dir * along;
	float dump = is_airborne_or_rising() ? jump_accel_dump : 1;
	float r = p_step;
	// Moving backward brakes first, and r becomes the time left for accelerating. On the floor
	// with step 0.02 and damping 14, -0.1 becomes 0.18 and leaves about 0.013; -1 becomes -0.72
	// and leaves 0.
	if (along < 0) {
		along += p_step * walk_damp * dump;
		r = along > 0 ? along / walk_damp : 0;
	}
	// From here r is a change of speed, no longer a time.
	r *= (along > walk_max_velocity ? -walk_damp : walk_accel) * dump;
	float next = along + r;
	if (next > walk_max_velocity && r > 0)
		next = walk_max_velocity;
	else if (next < 0 && r < 0)
		next = 0;
	Vector3 result;
	// The test for a nonzero walking speed keeps a character told to stand from being pushed off
	// by the unclamped change.
	if (old.length() < 1e-5 && walk_max_velocity != 0)
		result = p_dir * r; // from rest: this step's change, unclamped
	else {
		float s = MAX(sideways.length() - p_step * walk_damp * dump, 0.0f);
		if (s >= 1e-5)
			result = sideways.get_normalized() * s;
		result += p_dir * next;
	}
	return result * walk_apply_proportion + old * (1 - walk_apply_proportion);
}

void CharacterBody::integrate_forces(float p_step) {
	if (!get_physics() || influence)
		return;
	// With tolerance 0.1 and steps of 0.03, three steps without contact still count as on the
	// floor, four do not.
	if (floor_contact) {
		time_off_floor = 0;
		floor_contact = false;
	} else
		time_off_floor += p_step;
	ignore_floor = false;
	Vector3 g = get_gravity();
	gravity_normal = g.length() < 1e-5 ? Vector3() : g.get_normalized();
	step_floor_velocity = collected_floor_velocity;
	// Taking out the old floor share first makes the walking speed relative to the floor.
	linear_velocity -= applied_floor_velocity;
	// The double cross product drops the target's part along gravity: (1, 1, 0) under gravity (0,
	// -10, 0) gives (1, 0, 0).
	Vector3 dir = g.cross(target_dir.cross(g)).normalize();
	Vector3 horizontal = linear_velocity - gravity_normal * linear_velocity.dot(gravity_normal);
	walk_velocity = horizontal.length();
	facing_vector = turn(facing_vector, dir, p_step, false).normalize();
	linear_velocity -= horizontal;
	if (walk_apply_proportion > 0)
		horizontal = walked_velocity(horizontal, dir, p_step);
	linear_velocity += horizontal + step_floor_velocity;
	applied_floor_velocity = step_floor_velocity;
	collected_floor_velocity = Vector3();
	linear_velocity += g * (p_step * gravity_factor);
}

void CharacterBody::integrate_velocities(float p_step) {
	if (influence)
		return;
	position += linear_velocity * p_step;
	look_along_facing(position, -gravity_normal);
	update_jump_and_hover(p_step);
	// The cap follows the move, so it bounds the speed left for later, not the distance just
	// covered.
	if (linear_velocity.squared_length() > MAX_SPEED * MAX_SPEED)
		linear_velocity = linear_velocity.get_normalized() * MAX_SPEED;
	transform_changed.call();
}

// A jump rises until it stops moving up or lands without the button held;
// releasing the button early pulls three gravities more.
void CharacterBody::update_jump_and_hover(float p_step) {
	if (hover && jump) {
		hover_step(p_step);
		return;
	}
	if (!rising)
		return;
	if ((is_on_floor() && !jump) || linear_velocity.dot(gravity_normal) >= 0) {
		rising = false;
		return;
	}
	// This comes on top of the gravity integrate_forces adds and ignores gravity_factor.
	if (!jump)
		linear_velocity += get_gravity() * (3 * p_step);
}

void CharacterBody::hover_step(float p_step) {
	float up_speed = -linear_velocity.dot(gravity_normal);
	if (up_speed < -4)
		linear_velocity += gravity_normal * (0.4f * up_speed); // cancels 40 % of the fall
	else if (up_speed < jump_impulse + 4) {
		// With impulse 10 and inverse mass 0.5, h is 14 at rest, so a step of 0.02 adds 0.3
		// upward. Above an upward speed of 15 the term would turn downward, but the branch ends at
		// 14.
		float h = 2 * jump_impulse * inv_mass + 4 - up_speed;
		linear_velocity -= gravity_normal * ((h + 1) * p_step);
	}
}

void CharacterBody::set_jump(bool p_jump) {
	if (hover) {
		jump = p_jump;
		return;
	}
	if (p_jump == jump || !get_physics())
		return;
	// A release only clears the button; rising stays set, so update_jump_and_hover pulls the
	// character down harder.
	if (jump || rising || !is_on_floor()) {
		jump = false;
		return;
	}
	Vector3 up = -gravity_normal;
	// h tops the upward speed up to a goal: floor speed 2 plus jump speed 5 gives 7, so a
	// character already rising at 2 gains 5.
	float h = floor_point_velocity.dot(up) + inv_mass * jump_impulse - linear_velocity.dot(up);
	linear_velocity += up * h;
	// All three floor states must change together, or a contact from before the jump would put the
	// character back on the floor in the next step.
	time_off_floor = MAX(time_off_floor, floor_tolerance);
	floor_contact = false;
	ignore_floor = true;
	rising = true;
	jump = true;
}

CharacterBody::CharacterBody(float p_mass, const IRef<Volume> &p_volume) :
		volume(p_volume) {
	set_mass(p_mass);
}

CharacterBody::CharacterBody(const IRef<Volume> &p_volume, float p_mass) :
		CharacterBody(p_mass, p_volume) {
	ERR_FAIL_COND(p_volume.is_null());
}
