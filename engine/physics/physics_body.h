#ifndef PHYSICS_BODY_H
#define PHYSICS_BODY_H

#include "collision/volume.h"
#include "collision/volume_contact_handler.h"
#include "types/signals/sole_call_signal.h"
#include "types/variant.h"

class Physics;

// Everything the physics world moves or collides with. Not an engine
// object: bodies are owned by whoever made them (usually a scene node),
// never by the world, and a body unregisters itself when destroyed.
//
// A body sleeps ("freezes") exactly while its freeze time left is above 0:
// after resting at speeds of at most 0.1 for more than 0.2 s it sleeps for a
// random 2 to 3 s drawn from the engine's seedable generator, and any
// contact wakes it.
class PhysicsBody {
	Physics *_ps = nullptr; // the world it is registered in; written by Physics only
	Uint64 serial; // construction order: orders pairs the same on every run
	bool collidable = true;
	Variant user_data; // handed, unread, to the owners' collision notifications
	float idle_time = 0; // seconds at rest while awake
	float freeze_time_left = 0;

	// Scratch of the step's solver schedule: the pairs that hold the body,
	// and those of them whose impulses change it; the wave of the last pass
	// planned that changes it.
	int solver_pairs = 0;
	int solver_changing_pairs = 0;
	int solver_wave = 0;

	// Changes of what the solver reads of the body besides its velocities
	// (placement, mass, inertia), for a class that counts every one of them:
	// the solver then reads such a body once for the contacts it found and
	// the passes after, while the count stands.
	Uint32 placement_changes = 0;
	bool placement_counted = false;

	static Uint64 last_serial;

	friend class Physics;
	friend class PairSchedule;

	// The pieces of the sleep rule, shared by the methods and by a class
	// that runs the rule without its calls (update_own_freeze).
	void count_down_sleep(float p_step) { freeze_time_left = MAX(freeze_time_left - p_step, 0.0f); }
	void count_rest(float p_step, bool p_moving);
	void fall_asleep();

	// Faster than a body at rest may move; either velocity restarts the rest.
	static bool beyond_rest(const Vector3 &p_velocity) { return p_velocity.squared_length() > 0.01; }

protected:
	// update_freeze as this class's own methods run it, for a class whose
	// is_freezen, try_to_freeze and freeze are this class's own: its
	// velocities and can_freeze answer given, no call made.
	void update_own_freeze(float p_step, const Vector3 &p_linear, const Vector3 &p_angular, bool p_can_freeze);
	// For a class whose placement, mass and inertia change only where it
	// calls count_placement_change (its subclasses included).
	void keep_placement_count() { placement_counted = true; }
	void count_placement_change() { placement_changes++; }

public:
	enum {
		FLAG_STATIC = 1,
		FLAG_DYNAMIC = 4,
		FLAG_INFLUENCE = 8,
		FLAGS_COLLIDEABLE = FLAG_STATIC | FLAG_DYNAMIC,
		FLAGS_ALL = -1,
	};

	// Emitted after a step or a teleport moved the body: every step, mostly
	// to the broad phase alone.
	SoleCallSignal<Method> transform_changed;

	Physics *get_physics() const { return _ps; }
	Uint32 get_placement_changes() const { return placement_changes; }
	// False for a body that keeps no count.
	bool placement_unchanged_since(Uint32 p_changes) const { return placement_counted && placement_changes == p_changes; }
	Uint64 get_serial() const { return serial; }

	virtual float get_friction() const = 0;
	virtual float get_bounce() const = 0;
	virtual float get_mass() const = 0;
	virtual float get_inv_mass() const = 0; // 0 for an immovable body
	// In world axes, applied as a transform.
	virtual Matrix4 get_inv_inertia_tensor() const = 0;
	virtual int get_flags() const = 0;
	virtual Matrix4 get_transform() const = 0;
	virtual void set_transform(const Matrix4 &p_transform) = 0;
	virtual IRef<Volume> get_volume() const = 0;
	virtual Rect3 get_aabb() const = 0;
	virtual Vector3 get_linear_velocity() const = 0;
	virtual Vector3 get_angular_velocity() const = 0;
	// p_point is relative to the body's origin.
	virtual Vector3 get_velocity_at_point(const Vector3 &p_point) const;
	virtual void set_linear_velocity(const Vector3 &p_velocity) = 0;
	virtual void set_angular_velocity(const Vector3 &p_velocity) = 0;
	virtual void reset_velocity();
	// p_position is relative to the body's origin.
	virtual void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) = 0;
	// How the contact solver may treat the body over the contacts of one
	// pair. A class that answers other than IMPULSES_BY_CALL promises that
	// get_velocity_at_point is the linear plus the angular velocity crossed
	// with the point, that velocities change only through impulses in
	// the meantime, and that notify_contact changes nothing the solver
	// reads (placement, mass, inertia, owner).
	enum ImpulseHandling {
		IMPULSES_BY_CALL, // every read and impulse goes through the calls above
		// an impulse adds impulse × get_inv_mass() to the linear velocity and
		// get_inv_inertia_tensor() applied to point × impulse to the angular
		IMPULSES_ON_COPY,
		IMPULSES_IGNORED, // impulses change nothing
	};
	virtual ImpulseHandling get_impulse_handling() const { return IMPULSES_BY_CALL; }
	// For a body solved on copies: where it keeps its linear and angular
	// velocities, so the solver changes them there instead of copying them
	// in and out at each pass. False where they are not plain fields.
	virtual bool lend_velocities(Vector3 *&r_linear, Vector3 *&r_angular) { return false; }
	// What a look ahead along the body's motion reads of it, taken from
	// its fields: the answers of get_inv_mass, is_pure_collision,
	// get_linear_velocity, get_volume and get_transform. The pointers name
	// the body's own volume (null when it has none) and transform, valid
	// while the body is neither changed nor destroyed.
	struct OwnMotion {
		float inv_mass = 0;
		bool pure_collision = false;
		Vector3 linear_velocity;
		const Volume *volume = nullptr;
		const Matrix4 *transform = nullptr;
	};
	// True, with r_motion filled, where those five methods are the class's
	// own as it stands (a script body overriding nothing counts): the reads
	// then need no call each, nor a counted copy of the volume. False, with
	// nothing filled, where the calls must be made.
	virtual bool read_own_motion(OwnMotion &r_motion) const { return false; }
	// Every contact of a step: p_point relative to the other body's origin,
	// p_normal from this body into the other. Wakes the body.
	virtual void notify_contact(PhysicsBody *p_other, const Vector3 &p_point, const Vector3 &p_normal);
	virtual bool is_collidable() const { return collidable; }
	virtual void set_collidable(bool p_collidable) { collidable = p_collidable; }
	virtual bool can_process() const { return true; }
	// A pure collision body reports its own contacts through collide_volume
	// instead of a separator.
	virtual bool is_pure_collision() const = 0;
	virtual void collide_volume(const IRef<Volume> &p_volume, const Matrix4 &p_transform, VolumeContactHandler *p_handler, float &r_friction, float &r_bounce) = 0;
	virtual bool intersect_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal) const;
	virtual IRef<IAPI> get_owner() const { return IRef<IAPI>(); }
	virtual bool needs_collision_notify_even_if_peer_is_null() const { return false; }
	virtual bool must_avoid_penetration() const { return false; }
	virtual void integrate_changes(float p_step) {}
	virtual void integrate_forces(float p_step) = 0;
	virtual void integrate_velocities(float p_step) = 0;
	virtual bool can_freeze() const = 0;
	virtual bool is_freezen() const { return freeze_time_left > 0; }
	virtual void freeze();
	virtual void unfreeze(bool p_force);
	virtual void try_to_freeze();
	virtual void update_freeze(float p_step);

	Variant get_user_data() const { return user_data; }
	void set_user_data(const Variant &p_data) { user_data = p_data; }

	PhysicsBody();
	PhysicsBody(const PhysicsBody &) = delete;
	PhysicsBody &operator=(const PhysicsBody &) = delete;
	virtual ~PhysicsBody();
};

#endif
