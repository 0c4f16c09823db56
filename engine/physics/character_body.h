#ifndef CHARACTER_BODY_H
#define CHARACTER_BODY_H

#include "physics/physics_body.h"

// The walking controller of characters. Contacts never turn it: each step
// it turns its facing toward a target direction, accelerates or brakes its
// horizontal velocity toward a walking speed, falls by a scaled gravity,
// rides the floor it stands on, and jumps or hovers. Horizontal and up are
// always taken from the world's gravity, so any gravity direction works.
// It is on the floor while its time off the floor is below the tolerance;
// the narrow pair keeps it out of the ground (must_avoid_penetration).
class CharacterBody : public PhysicsBody {
	Vector3 position;
	float walk_max_velocity = 0;
	float walk_accel = 9;
	float walk_damp = 14;
	float turn_speed = 10;
	float walk_velocity = 0; // horizontal speed at the last integrate_forces
	float jump_accel_dump = 0.1f; // scales walking and turning off the floor or rising
	Vector3 linear_velocity;
	Vector3 target_dir = Vector3(0, 0, -1);
	Vector3 facing_vector = Vector3(0, 0, -1);
	float jump_impulse = 10;
	float jump_damp = 5; // kept for scripts; no motion reads it
	bool influence = false;
	bool jump = false; // the button is held
	bool rising = false; // a jump started and still moves up
	bool hover = false;
	float gravity_factor = 1;
	bool can_freeze_flag = true;
	Vector3 applied_floor_velocity; // added to the velocity in the previous step
	Vector3 step_floor_velocity;
	Vector3 collected_floor_velocity; // fastest tangential floor speed since the last step
	Vector3 floor_point_velocity; // the floor's full velocity at the last floor contact
	bool floor_contact = false;
	bool ignore_floor = false; // from a jump until the next integrate_forces
	float time_off_floor = 1e10f;
	float floor_tolerance = 0.1f;
	Vector3 gravity_normal;
	Matrix4 transform;
	IRef<Volume> volume; // null gives an empty box
	float mass = 0;
	float inv_mass = 0;
	bool friction_request = false;
	WeakRef<IAPI> owner;
	float walk_apply_proportion = 1; // within [0, 1]

	// The world's gravity, or the transform's down without a world.
	Vector3 get_gravity() const;
	bool is_airborne_or_rising() const { return !is_on_floor() || rising; }
	Vector3 turn(Vector3 p_u, const Vector3 &p_dir, float p_step, bool p_brake) const;
	Vector3 walked_velocity(const Vector3 &p_horizontal, const Vector3 &p_dir, float p_step) const;
	void update_jump_and_hover(float p_step);
	void hover_step(float p_step);
	void look_along_facing(const Vector3 &p_origin, const Vector3 &p_up);

public:
	Vector3 applied_impulse; // the sum of the unit contact normals received

	void set_mass(float p_mass);
	void set_walk_max_velocity(float p_velocity) { walk_max_velocity = p_velocity; }
	float get_max_walk_velocity() const { return walk_max_velocity; }
	void set_walk_accel(float p_accel) { walk_accel = p_accel; }
	float get_walk_accel() const { return walk_accel; }
	void set_walk_damp(float p_damp) { walk_damp = p_damp; }
	float get_walk_damp() const { return walk_damp; }
	void set_turn_speed(float p_speed) { turn_speed = p_speed; }
	float get_turn_speed() const { return turn_speed; }
	float get_walk_velocity() const { return walk_velocity; }
	void set_jump_accel_dump(float p_dump) { jump_accel_dump = p_dump; }
	void set_target_dir(const Vector3 &p_dir) { target_dir = p_dir; }
	Vector3 get_target_dir() const { return target_dir; }
	// Turns the target direction about the gravity normal.
	void spin(float p_angle);
	// Turns the character at once, without moving it.
	void set_facing_vector(const Vector3 &p_facing);
	Vector3 get_facing_vector() const { return facing_vector; }
	void set_jump_impulse(float p_impulse) { jump_impulse = p_impulse; }
	float get_jump_impulse() const { return jump_impulse; }
	void set_jump_damp(float p_damp) { jump_damp = p_damp; }
	float get_jump_damp() const { return jump_damp; }
	void set_influence(bool p_influence) { influence = p_influence; }
	bool is_influence() const { return influence; }
	// A press on the floor leaves it at once with the jump speed on top of
	// the floor's own upward speed; a press in the air is ignored.
	void set_jump(bool p_jump);
	bool is_jump() const { return jump; }
	void set_hover(bool p_hover) { hover = p_hover; }
	bool get_hover() const { return hover; }
	void set_gravity_factor(float p_factor) { gravity_factor = p_factor; }
	float get_gravity_factor() const { return gravity_factor; }
	virtual void set_can_freeze(bool p_can_freeze) { can_freeze_flag = p_can_freeze; }
	void set_owner(const IRef<IAPI> &p_owner) { owner = WeakRef<IAPI>(p_owner); }
	void set_walk_apply_proportion(float p_proportion) { walk_apply_proportion = CLAMP(p_proportion, 0.0f, 1.0f); }
	float get_walk_apply_proportion() const { return walk_apply_proportion; }
	bool is_on_floor() const { return time_off_floor < floor_tolerance; }
	bool is_going_up() const;
	void reset_applied_impulse() { applied_impulse = Vector3(); }
	// Virtual so that script characters may answer these too.
	virtual void notify_friction_request(bool p_request) { friction_request = p_request; }
	virtual bool has_kinetic_friction() const { return false; }
	virtual bool is_cb() { return true; }

	float get_friction() const override { return 0; }
	float get_bounce() const override { return 0; }
	float get_mass() const override { return mass; }
	float get_inv_mass() const override { return inv_mass; }
	Matrix4 get_inv_inertia_tensor() const override;
	int get_flags() const override { return influence ? FLAG_INFLUENCE : FLAG_DYNAMIC; }
	Matrix4 get_transform() const override { return transform; }
	// Moves the character; its facing stays.
	void set_transform(const Matrix4 &p_transform) override;
	IRef<Volume> get_volume() const override { return volume; }
	Rect3 get_aabb() const override;
	Vector3 get_linear_velocity() const override { return linear_velocity; }
	Vector3 get_angular_velocity() const override { return Vector3(); }
	void set_linear_velocity(const Vector3 &p_velocity) override { linear_velocity = p_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity) override {}
	void reset_velocity() override;
	// The position is ignored: nothing turns a character.
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override { linear_velocity += p_impulse * inv_mass; }
	// Contacts within about 37° of the gravity direction are floor; an
	// immovable floor carries the character with its tangential velocity.
	void notify_contact(PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal) override;
	bool is_pure_collision() const override { return false; }
	void collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) override {}
	IRef<IAPI> get_owner() const override { return owner.get_ref(); }
	bool needs_collision_notify_even_if_peer_is_null() const override { return !can_freeze_flag; }
	bool must_avoid_penetration() const override { return true; }
	void integrate_forces(float p_step) override;
	void integrate_velocities(float p_step) override;
	bool can_freeze() const override { return can_freeze_flag; }

	CharacterBody(float p_mass, const IRef<Volume> &p_volume);
	// The scripts' order of arguments. A body without a volume is reported
	// and still made; no world registers it.
	CharacterBody(const IRef<Volume> &p_volume, float p_mass);
};

#endif
