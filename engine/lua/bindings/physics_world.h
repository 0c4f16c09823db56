#ifndef BINDINGS_PHYSICS_WORLD_H
#define BINDINGS_PHYSICS_WORLD_H

#include <lua.hpp>

#include "physics/physics.h"
#include "physics/character_body.h"
#include "physics/rigid_body.h"

// Hand-written entries and outside helpers of the world and body rows of the
// physics package (physics.pkg).

// get_flags(self) of PhysicsBody, StaticBody, RigidBody and CharacterBody:
// the flags as an unsigned 32-bit value, so no mask reads negative.
int physics_body_get_flags(lua_State *L);
int static_body_get_flags(lua_State *L);
int rigid_body_get_flags(lua_State *L);
int character_body_get_flags(lua_State *L);

// collide_volume(self, volume, transform, handler, friction, bounce) of
// PhysicsBody, StaticBody, RigidBody and CharacterBody: the friction and
// bounce as they stand after the call, the only results. The wrappers' base
// calls (StaticBody__collide_volume and the others) run the class's own
// implementation.
int physics_body_collide_volume(lua_State *L);
int static_body_collide_volume(lua_State *L);
int lua_static_body_base_collide_volume(lua_State *L);
int rigid_body_collide_volume(lua_State *L);
int lua_rigid_body_base_collide_volume(lua_State *L);
int character_body_collide_volume(lua_State *L);
int lua_character_body_base_collide_volume(lua_State *L);

// The sum of the separation vectors of at most 32 contacts of the volume
// placed at the transform, fetched through the world's (virtual) volume
// query; the zero vector without contacts.
Vector3 Physics_intersect_volume_and_fetch_separation(Physics *p_self, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, int p_flags);

#endif
