#ifndef BALL_ON_PLANE_H
#define BALL_ON_PLANE_H

#include "collision/plane_separator.h"
#include "collision/plane_volume.h"
#include "physics/rigid_body.h"
#include "physics/static_body.h"

#include <cstring>
#include <typeinfo>

// The separation of a ball resting on a floor, the pair of every ball in a
// scene on the ground, without the general separator's calls: an engine
// SphereVolume on a RigidBody whose methods are its class's own, on an
// engine PlaneVolume of a StaticBody of exactly that class, the plane
// separator being the pair's. Volumes and bodies are the pair's, which
// outlive it; neither class ever changes its volume, so they are read
// where the classes keep them. It finds what the plane separator finds,
// with the same float operations.
class BallOnPlane {
	const StaticBody *ground = nullptr; // null for a pair of any other kind
	const PlaneVolume *plane = nullptr;
	const RigidBody *ball_body = nullptr;
	const SphereVolume *ball = nullptr;
	bool ground_is_A = false;

	// The plane in world space, kept with the local plane it was made from
	// (compared as bits, as the separator compares it) and the ground's
	// placement count: the class counts every move of its transform.
	Plane local_plane;
	Plane world_plane;
	Uint32 placement_changes = 0;
	bool placed = false;

	// Compared as bits: equal bits place to equal bits, where an equality
	// of values would take -0 for 0 and never match a NaN.
	const Plane &placed_plane() {
		const Plane &local = plane->get_plane();
		if (placed && ground->placement_unchanged_since(placement_changes) && !memcmp(&local_plane, &local, sizeof(Plane)))
			return world_plane;
		local_plane = local;
		placement_changes = ground->get_placement_changes();
		world_plane = PlaneSeparator::to_world(local, ground->StaticBody::get_transform());
		placed = true;
		return world_plane;
	}

public:
	// Takes the pair's bodies, A first, and its separator; stays unset for
	// a pair of another kind.
	void recognise(PhysicsBody *p_A, PhysicsBody *p_B, const VolumeSeparator *p_separator) {
		if (!p_separator || typeid(*p_separator) != typeid(PlaneSeparator))
			return;
		ground_is_A = typeid(*p_A) == typeid(StaticBody);
		PhysicsBody *ground_side = ground_is_A ? p_A : p_B, *ball_side = ground_is_A ? p_B : p_A;
		const RigidBody *rigid = dynamic_cast<const RigidBody *>(ball_side);
		if (typeid(*ground_side) != typeid(StaticBody) || !rigid || !rigid->own_volume())
			return;
		const StaticBody *static_ground = static_cast<const StaticBody *>(ground_side);
		IRef<Volume> ground_volume = static_ground->StaticBody::get_volume();
		const Volume &ball_volume = *rigid->own_volume();
		if (ground_volume.is_null() || typeid(*ground_volume.ptr()) != typeid(PlaneVolume) || typeid(ball_volume) != typeid(SphereVolume))
			return;
		ground = static_ground;
		plane = static_cast<const PlaneVolume *>(ground_volume.ptr());
		ball_body = rigid;
		ball = static_cast<const SphereVolume *>(&ball_volume);
	}
	// Whether the step may be separated here, with the handling each body
	// answered for it: a script may override a ball's methods meanwhile.
	bool applies(PhysicsBody::ImpulseHandling p_handling_A, PhysicsBody::ImpulseHandling p_handling_B) const {
		return ground && ball_body->methods_are_own_answering(ground_is_A ? p_handling_B : p_handling_A);
	}
	// The contact's points, A's first: false when the ball is above the plane.
	bool separate(Vector3 r_points[2]) {
		return PlaneSeparator::ball_contact(placed_plane(), *ball, ball_body->own_transform().get_translation(), !ground_is_A, r_points);
	}
	// As the pair takes it from its bodies: B's times A's.
	float get_friction() const {
		float ball_friction = ball_body->RigidBody::get_friction(), ground_friction = ground->StaticBody::get_friction();
		return ground_is_A ? ball_friction * ground_friction : ground_friction * ball_friction;
	}
};

#endif
