#ifndef PHYSICS_WORLD_SETTINGS_H
#define PHYSICS_WORLD_SETTINGS_H

#include "types/math/vector3.h"

// What a physics world lets scripts change in place. "Up", for the solver
// and the characters, is the negated, normalized gravity.
struct PhysicsWorldSettings {
	Vector3 gravity = Vector3(0, -9.8f, 0);

	void set_gravity(const Vector3 &p_gravity) { gravity = p_gravity; }
	Vector3 get_gravity() const { return gravity; }
};

#endif
