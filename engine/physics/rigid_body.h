#ifndef RIGID_BODY_H
#define RIGID_BODY_H

#include "physics/physics_body.h"

// The dynamic body: a volume with a mass, a diagonal inertia taken from the
// volume, damped linear and angular velocity, and gravity while it is
// registered with a world. An inverse mass of 0 marks an immovable body,
// which also carries zero inverse inertia, so no impulse turns it.
class RigidBody : public PhysicsBody {
	float mass = 0;
	float inv_mass = 0;
	float linear_damp = 0.1f;
	float angular_damp = 0.1f;
	Vector3 linear_velocity;
	Vector3 angular_velocity; // radians per second about a world axis
	Vector3 inv_local_inertia; // 0 on an axis whose inertia is 0
	// R·D·Rᵀ for the rotation R of the transform; refreshed by set_mass and
	// integrate_velocities only, so set_transform keeps the old one.
	Matrix4 inv_inertia_tensor;
	Matrix4 transform;
	// The tensor was worked out from the transform as it stands: a step
	// that turns nothing then has nothing to refresh. set_transform clears it.
	bool inv_inertia_current = false;
	float friction = 1.0f;
	float bounce = 0.5f;
	IRef<Volume> volume; // null gives an empty box and zero inverse inertia
	WeakRef<IAPI> owner;
	bool affected_by_gravity = true;

	bool plain_impulses = false; // set by subclasses that keep this class's impulse handling
	// Whether the object is of this class itself, no subclass: -1 until
	// first asked, which is never before construction ends (the class
	// asks nothing of it while it is built), and fixed from then on.
	mutable Sint8 exact_class = -1;

	bool learn_exact_class() const;
	void compute_inv_inertia_tensor();
	void compute_inv_inertia_tensor_in_full();

protected:
	// For a subclass that keeps this class's velocities, impulses,
	// inertia, mass and placement as they are, and is not changed by
	// notify_contact: the solver may then work on copies of them.
	void keep_plain_impulses() { plain_impulses = true; }

public:
	// Whether the object is of this class itself, no subclass: then every
	// method the engine calls is this class's own, and a caller that
	// knows may call them without the virtual dispatch.
	bool is_exact_class() const { return exact_class >= 0 ? exact_class : learn_exact_class(); }
	// Every method the engine calls is this class's own, as it stands: true
	// for this class itself and a script body overriding nothing, told by
	// get_impulse_handling. A subclass keeping plain impulses may still
	// change the others, and no other subclass answers impulses on copies
	// but through keep_plain_impulses. The class itself answers without
	// the virtual call: every step asks it of every body.
	bool methods_are_own() const { return !plain_impulses && (is_exact_class() || get_impulse_handling() == IMPULSES_ON_COPY); }

	// A negative mass makes an immovable body (mass 1e7); 0 counts as 1e-6;
	// an inverse mass below 1e-7 is stored as 0.
	void set_mass(float p_mass);
	void set_friction(float p_friction) { friction = p_friction; }
	void set_bounce(float p_bounce) { bounce = p_bounce; }
	void set_owner(const IRef<IAPI> &p_owner) { owner = WeakRef<IAPI>(p_owner); }
	void set_affected_by_gravity(bool p_affected) { affected_by_gravity = p_affected; }
	bool get_affected_by_gravity() const { return affected_by_gravity; }

	float get_friction() const override { return friction; }
	float get_bounce() const override { return bounce; }
	float get_mass() const override { return mass; }
	float get_inv_mass() const override { return inv_mass; }
	Matrix4 get_inv_inertia_tensor() const override { return inv_inertia_tensor; }
	int get_flags() const override { return FLAG_DYNAMIC; }
	Matrix4 get_transform() const override { return transform; }
	// The transform and inverse inertia where this class keeps them, for a
	// caller that knows they are what get_transform and
	// get_inv_inertia_tensor answer (a node copying the transform each
	// frame, the solver reading a body whose methods are its own).
	const Matrix4 &own_transform() const { return transform; }
	const Matrix4 &own_inv_inertia_tensor() const { return inv_inertia_tensor; }
	// The volume where this class keeps it, the same for the body's life,
	// for a caller that knows get_volume is this class's own.
	const Volume *own_volume() const { return volume.ptr(); }
	// methods_are_own for a caller that just had p_handling from
	// get_impulse_handling: the same answer without asking again.
	bool methods_are_own_answering(ImpulseHandling p_handling) const { return !plain_impulses && p_handling == IMPULSES_ON_COPY; }
	void set_transform(const Matrix4 &p_transform) override {
		transform = p_transform;
		inv_inertia_current = false;
		count_placement_change();
	}
	IRef<Volume> get_volume() const override { return volume; }
	Rect3 get_aabb() const override { return volume.is_null() ? Rect3() : volume->compute_AABB(transform); }
	Vector3 get_linear_velocity() const override { return linear_velocity; }
	Vector3 get_angular_velocity() const override { return angular_velocity; }
	void set_linear_velocity(const Vector3 &p_velocity) override { linear_velocity = p_velocity; }
	void set_angular_velocity(const Vector3 &p_velocity) override { angular_velocity = p_velocity; }
	void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override;
	// A subclass may change any of the calls the solver makes: only this
	// class itself, and subclasses that said otherwise, are worked on copies.
	ImpulseHandling get_impulse_handling() const override;
	bool lend_velocities(Vector3 *&r_linear, Vector3 *&r_angular) override {
		r_linear = &linear_velocity;
		r_angular = &angular_velocity;
		return true;
	}
	// Both only where methods_are_own: the fields are read without a call.
	bool read_own_motion(OwnMotion &r_motion) const override {
		if (!methods_are_own())
			return false;
		r_motion.inv_mass = inv_mass;
		r_motion.pure_collision = false;
		r_motion.linear_velocity = linear_velocity;
		r_motion.volume = volume.ptr();
		r_motion.transform = &transform;
		return true;
	}
	void update_freeze(float p_step) override;
	bool is_pure_collision() const override { return false; }
	void collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) override {}
	IRef<IAPI> get_owner() const override { return owner.get_ref(); }
	void integrate_forces(float p_step) override;
	void integrate_velocities(float p_step) override;
	bool can_freeze() const override { return true; }

	RigidBody(float p_mass, const IRef<Volume> &p_volume);
	// The scripts' order of arguments. A body without a volume is reported
	// and still made; no world registers it.
	RigidBody(const IRef<Volume> &p_volume, float p_mass);
};

#endif
