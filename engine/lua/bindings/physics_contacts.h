#ifndef BINDINGS_PHYSICS_CONTACTS_H
#define BINDINGS_PHYSICS_CONTACTS_H

#include <lua.hpp>

#include "physics/physics.h"

// Contact records and the volume queries that fill them, between scripts and
// the engine (physics.pkg). Scripts cannot make ContactData records, so a
// script hands one record (a record it was lent) or nil: the query may
// then fill at most that one, whatever max the script passed, and never
// writes past what it was given.

// intersect_volume_and_fetch_contacts(self, volume, transform, vector,
// contacts, count, max[, flags]) of Physics and BroadPhase, and the base call
// Physics__intersect_volume_and_fetch_contacts of Lua__Physics: the count
// after the call, the only result. The engine starts the count from 0.
int physics_fetch_contacts(lua_State *L);
int lua_physics_base_fetch_contacts(lua_State *L);
int broad_phase_fetch_contacts(lua_State *L);

// The override of intersect_volume_and_fetch_contacts of Lua__Physics and
// Lua__BroadPhase, with the script's method and instance on the stack: the
// script gets the first record (nil when there is none or max is below 1)
// and the count as a light userdata; a number it returns becomes the count,
// held within 0..min(max, 1), so the engine never reads records the script
// could not fill. Leaves the stack as the lookup found it.
void lua_override_fetch_contacts(lua_State *L, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, BroadPhase::ContactData *r_contacts, int *r_count, int p_max, int p_flags);

// BroadPhase intersect_segment(self, from, to, point, normal, flags): the
// query without an excluded object.
PhysicsBody *broad_phase_intersect_segment(BroadPhase *p_self, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags);

#endif
