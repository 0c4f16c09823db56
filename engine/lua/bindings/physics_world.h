#ifndef BINDINGS_PHYSICS_WORLD_H
#define BINDINGS_PHYSICS_WORLD_H

#include <lua.hpp>

#include "physics/physics.h"

// Hand-written entries and outside helpers of the world and body rows of the
// physics package (physics.pkg).

// PhysicsBody get_flags(self) and StaticBody get_flags(self): the flags as an
// unsigned 32-bit value, so no mask reads negative.
int physics_body_get_flags(lua_State *L);
int static_body_get_flags(lua_State *L);

// PhysicsBody collide_volume(self, volume, transform, handler, friction,
// bounce) and StaticBody's: the friction and bounce as they stand after the
// call, the only results. Lua__StaticBody StaticBody__collide_volume runs
// StaticBody's own implementation.
int physics_body_collide_volume(lua_State *L);
int static_body_collide_volume(lua_State *L);
int lua_static_body_base_collide_volume(lua_State *L);

// Physics intersect_volume_and_fetch_contacts(self, volume, transform, v,
// contacts, count, max, flags): a script hands one record or none, so the
// world may fill at most that many (max is clamped to 1 for a record, 0 for
// nil). The count starts from 0 whatever the script passes; it is returned.
int physics_fetch_contacts(Physics *p_self, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, BroadPhase::ContactData *r_contacts, int p_count, int p_max, int p_flags);

// The sum of the separation vectors of at most 32 contacts of the volume
// placed at the transform, fetched through the world's (virtual) volume
// query; the zero vector without contacts.
Vector3 Physics_intersect_volume_and_fetch_separation(Physics *p_self, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, int p_flags);

#endif
