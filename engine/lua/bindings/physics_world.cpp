// Hand-written entries of the world and body rows of the physics package.
#include "lua/bindings/physics_world.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "physics/static_body.h"

namespace {

// The most contacts one separation query sums.
const int SEPARATION_CONTACTS = 32;

// Shared body of the four get_flags entries. T picks the class whose method runs and p_const_type
// the name the self check accepts, so both have to name the same class.
template <class T>
int push_flags(lua_State *L, const char *p_const_type) {
	tolua_Error err;
	check_arguments(L, lua_is_const_self(L, p_const_type, &err) && tolua_isnoobj(L, 2, &err), "get_flags", &err);
	const T *self = check_self<const T>(L, "get_flags");
	// The Uint32 step has to come before the widening to lua_Number: a mask with only the top bit
	// set, -2147483648 as a signed int, reaches Lua as 2147483648.
	lua_pushnumber(L, (lua_Number)Uint32(self->get_flags()));
	return 1;
}

// The two numbers are handed over by reference and pushed as they stand
// after p_call.
template <class T, class Call>
int collide_volume_entry(lua_State *L, const char *p_self_type, const char *p_function, Call p_call) {
	tolua_Error err;
	// The chain stops at the first failing test, so err still describes that argument when it is
	// reported. tolua_isusertype lets nil pass, hence the separate nil test for the transform,
	// which is dereferenced below. The handler has no such test: nil goes on to collide_volume as
	// a null pointer.
	bool checks_passed = lua_is_self(L, p_self_type, &err) && lua_is_iref(L, 2, 0, &err)
			&& !tolua_isvaluenil(L, 3, &err) && tolua_isusertype(L, 3, "const Matrix4", 0, &err) && !lua_is_deleted_object(L, 3, &err)
			&& tolua_isusertype(L, 4, "VolumeContactHandler", 0, &err) && tolua_isnumber(L, 5, 0, &err)
			&& tolua_isnumber(L, 6, 0, &err) && tolua_isnoobj(L, 7, &err);
	check_arguments(L, checks_passed, p_function, &err);
	IRef<Volume> volume = lua_to_iref(L, 2, nullptr);
	const Matrix4 &transform = *(const Matrix4 *)tolua_tousertype(L, 3, nullptr);
	VolumeContactHandler *handler = (VolumeContactHandler *)tolua_tousertype(L, 4, nullptr);
	// Friction and bounce need to be named variables, since the callers' lambdas take auto & and
	// bind only to lvalues. The narrowing shows in the results: with double Lua numbers, an
	// untouched 0.1 comes back as about 0.1000000015.
	float friction = float(tolua_tonumber(L, 5, 0));
	float bounce = float(tolua_tonumber(L, 6, 0));
	T *self = check_self<T>(L, p_function);
	p_call(self, volume, transform, handler, friction, bounce);
	lua_pushnumber(L, friction);
	lua_pushnumber(L, bounce);
	return 2;
}

} // namespace

int physics_body_collide_volume(lua_State *L) {
	return collide_volume_entry<PhysicsBody>(L, "PhysicsBody", "collide_volume", [](PhysicsBody *p_self, auto &...p_args) { p_self->collide_volume(p_args...); });
}

int static_body_collide_volume(lua_State *L) {
	return collide_volume_entry<StaticBody>(L, "StaticBody", "collide_volume", [](StaticBody *p_self, auto &...p_args) { p_self->collide_volume(p_args...); });
}

int lua_static_body_base_collide_volume(lua_State *L) {
	// The qualified call switches virtual dispatch off, so a Lua override that calls its base does
	// not land in itself again. The checked type is the wrapper's, while T stays the engine class.
	return collide_volume_entry<StaticBody>(L, "Lua__StaticBody", "StaticBody__collide_volume", [](StaticBody *p_self, auto &...p_args) { p_self->StaticBody::collide_volume(p_args...); });
}

int rigid_body_collide_volume(lua_State *L) {
	return collide_volume_entry<RigidBody>(L, "RigidBody", "collide_volume", [](RigidBody *p_self, auto &...p_args) { p_self->collide_volume(p_args...); });
}

int lua_rigid_body_base_collide_volume(lua_State *L) {
	return collide_volume_entry<RigidBody>(L, "Lua__RigidBody", "RigidBody__collide_volume", [](RigidBody *p_self, auto &...p_args) { p_self->RigidBody::collide_volume(p_args...); });
}

int character_body_collide_volume(lua_State *L) {
	return collide_volume_entry<CharacterBody>(L, "CharacterBody", "collide_volume", [](CharacterBody *p_self, auto &...p_args) { p_self->collide_volume(p_args...); });
}

int lua_character_body_base_collide_volume(lua_State *L) {
	return collide_volume_entry<CharacterBody>(L, "Lua__CharacterBody", "CharacterBody__collide_volume", [](CharacterBody *p_self, auto &...p_args) { p_self->CharacterBody::collide_volume(p_args...); });
}

int physics_body_get_flags(lua_State *L) {
	return push_flags<PhysicsBody>(L, "const PhysicsBody");
}

int static_body_get_flags(lua_State *L) {
	return push_flags<StaticBody>(L, "const StaticBody");
}

int rigid_body_get_flags(lua_State *L) {
	return push_flags<RigidBody>(L, "const RigidBody");
}

int character_body_get_flags(lua_State *L) {
	return push_flags<CharacterBody>(L, "const CharacterBody");
}

// Despite its name, p_unused is handed on to the contact query, so the caller's value does reach
// the engine.
Vector3 Physics_intersect_volume_and_fetch_separation(Physics *p_self, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, int p_flags) {
	BroadPhase::ContactData contacts[SEPARATION_CONTACTS];
	int count = 0;
	p_self->intersect_volume_and_fetch_contacts(p_volume, p_transform, p_unused, contacts, &count, SEPARATION_CONTACTS, p_flags);
	// The zero result without contacts rests on Vector3's default constructor. The vectors are
	// added, not averaged: two contacts of (0, 1, 0) give (0, 2, 0).
	Vector3 separation;
	// The clamp keeps the loop inside the array whatever the query reports: a count of 40 reads 32
	// entries, a negative one none.
	for (int i = 0; i < CLAMP(count, 0, SEPARATION_CONTACTS); i++)
		separation += contacts[i].dir;
	return separation;
}
