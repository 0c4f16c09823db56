#ifndef PHYSICS_H
#define PHYSICS_H

// Stand-in: the physics world with its broad phase, stepping phases,
// collision notifications and queries replaces this.

#include "physics/physics_body.h"
#include "physics/physics_world_settings.h"
#include "types/list.h"

// The world a body registers with: it holds the bodies and the gravity they
// fall by. A body belongs to at most one world.
class Physics : public SignalTarget {
	PhysicsWorldSettings world_settings;
	List<PhysicsBody *> body_list; // registration order

public:
	// A body of another world is refused with a report; registering twice
	// keeps one entry.
	virtual void register_body(PhysicsBody *p_body);
	// Only a body of this world is removed.
	virtual void remove_body(PhysicsBody *p_body);
	virtual int get_body_list_count() const { return body_list.size(); }

	PhysicsWorldSettings *get_world_settings() { return &world_settings; }

	Physics() {}
	// Unregisters every body still registered.
	virtual ~Physics();
};

#endif
