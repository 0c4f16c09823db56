/*
 * Defined here because the header only forward-declares PhysicsBody, whose serials it reads.
 */
#include "physics/body_pair_map.h"

#include "physics/physics_body.h"

BodyPairKey::BodyPairKey(const PhysicsBody *p_a, const PhysicsBody *p_b) :
		BodyPairKey(p_a->get_serial(), p_b->get_serial()) {}
