#ifndef STATIC_BODY_H
#define STATIC_BODY_H

#include "physics/physics_body.h"

// A body of infinite mass that forces never move: a wall, a floor, or a
// platform scripts move. set_transform schedules a move for the next step,
// during which the body reports the velocities that carry it from its
// previous to its pending placement (so what rests on it rides along);
// teleport places it at once. While no move is pending the world does not
// process it.
class StaticBody : public PhysicsBody {
	bool pending = true; // a move (or the first placement) waits for the next step
	bool first = true; // the first pending step starts from the current placement
	float step_time = 0; // the last step given to integrate_changes
	mutable Vector3 linear_velocity; // derived lazily while pending
	mutable Vector3 angular_velocity;
	Matrix4 previous_transform;
	Matrix4 current_transform;
	Matrix4 pending_transform;
	IRef<Volume> volume; // null: get_aabb reports and gives an empty box
	float friction = 1.0f;
	float bounce = 0;
	int extra_flags = 0;
	WeakRef<IAPI> owner;

	// From the previous to the pending placement over the step; nothing
	// while no step is known.
	void derive_velocities() const;

public:
	// Places the body at once with zero velocity and cancels a pending move.
	void teleport(const Matrix4 &p_transform);
	void set_extra_flags(int p_flags) { extra_flags = p_flags; }
	void set_friction(float p_friction) { friction = p_friction; }
	void set_bounce(float p_bounce) { bounce = p_bounce; }
	void set_owner(const IRef<IAPI> &p_owner) { owner = WeakRef<IAPI>(p_owner); }

	float get_friction() const override { return friction; }
	float get_bounce() const override { return bounce; }
	float get_mass() const override { return 0; }
	float get_inv_mass() const override { return 0; }
	Matrix4 get_inv_inertia_tensor() const override;
	int get_flags() const override { return (is_collidable() ? FLAG_STATIC : FLAG_INFLUENCE) | extra_flags; }
	Matrix4 get_transform() const override { return current_transform; }
	void set_transform(const Matrix4 &p_transform) override;
	IRef<Volume> get_volume() const override { return volume; }
	Rect3 get_aabb() const override;
	Vector3 get_linear_velocity() const override;
	Vector3 get_angular_velocity() const override;
	void set_linear_velocity(const Vector3 &p_velocity) override {}
	void set_angular_velocity(const Vector3 &p_velocity) override {}
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {}
	// Only this class itself: a subclass may move under impulses.
	ImpulseHandling get_impulse_handling() const override;
	bool can_process() const override { return pending; }
	bool is_pure_collision() const override { return false; }
	void collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) override {}
	IRef<IAPI> get_owner() const override { return owner.get_ref(); }
	void integrate_changes(float p_step) override;
	void integrate_forces(float p_step) override;
	void integrate_velocities(float p_step) override;
	bool can_freeze() const override { return false; }

	explicit StaticBody(const IRef<Volume> &p_volume);
};

#endif
