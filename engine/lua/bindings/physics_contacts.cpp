// Contact records between scripts and the volume queries of worlds and
// broad phases.
#include "lua/bindings/physics_contacts.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"

namespace {

// Used both to check a record a script passes in and to lend one to an override, so a lent record
// passes the check when the script hands it on.
const char *const CONTACT_TYPE = "BroadPhase::ContactData";

// How many records a query may fill in what it was handed: scripts hand
// one record or none.
int contact_room(const BroadPhase::ContactData *p_contacts, int p_max) {
	// A max of 16 with a record gives 1, a max of -2 gives 0, and without a record the answer is 0
	// whatever max says.
	return p_contacts ? CLAMP(p_max, 0, 1) : 0;
}

// tolua_isusertype accepts nil, so nil is ruled out first. Arguments that are dereferenced into
// references need this test; the contacts argument uses the plain one because nil is allowed
// there.
bool is_present_value(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error) {
	return !tolua_isvaluenil(L, p_index, r_error) && tolua_isusertype(L, p_index, p_type, 0, r_error) && !lua_is_deleted_object(L, p_index, r_error);
}

template <class T, class Call>
int fetch_contacts_entry(lua_State *L, const char *p_self_type, const char *p_function, Call p_call) {
	tolua_Error err;
	bool checks_passed = lua_is_self(L, p_self_type, &err) && lua_is_iref(L, 2, 0, &err)
			&& is_present_value(L, 3, "const Matrix4", &err) && is_present_value(L, 4, "const Vector3", &err)
			&& tolua_isusertype(L, 5, CONTACT_TYPE, 0, &err) && tolua_isnumber(L, 6, 0, &err)
			&& tolua_isnumber(L, 7, 0, &err) && tolua_isnumber(L, 8, 1, &err) && tolua_isnoobj(L, 9, &err);
	check_arguments(L, checks_passed, p_function, &err);
	IRef<Volume> volume = lua_to_iref(L, 2, nullptr);
	const Matrix4 &transform = *(const Matrix4 *)tolua_tousertype(L, 3, nullptr);
	const Vector3 &unused = *(const Vector3 *)tolua_tousertype(L, 4, nullptr);
	BroadPhase::ContactData *contacts = (BroadPhase::ContactData *)tolua_tousertype(L, 5, nullptr);
	// The engine writes to this local, not to the script's number, which is why the count goes
	// back as the result.
	int count = LuaNumber{ lua_tonumber(L, 6) };
	int max = LuaNumber{ lua_tonumber(L, 7) };
	// Omitted flags become -1, which has every bit set.
	int flags = LuaNumber{ lua_gettop(L) >= 8 ? lua_tonumber(L, 8) : -1.0 };
	T *self = check_self<T>(L, p_function);
	p_call(self, volume, transform, unused, contacts, &count, contact_room(contacts, max), flags);
	lua_pushnumber(L, count);
	return 1;
}

} // namespace

int physics_fetch_contacts(lua_State *L) {
	return fetch_contacts_entry<Physics>(L, "Physics", "intersect_volume_and_fetch_contacts", [](Physics *p_self, auto &&...p_args) { p_self->intersect_volume_and_fetch_contacts(p_args...); });
}

int lua_physics_base_fetch_contacts(lua_State *L) {
	// The qualified name bypasses virtual dispatch, so a script's override can call its base
	// without landing in itself again.
	return fetch_contacts_entry<Physics>(L, "Lua__Physics", "Physics__intersect_volume_and_fetch_contacts", [](Physics *p_self, auto &&...p_args) { p_self->Physics::intersect_volume_and_fetch_contacts(p_args...); });
}

int broad_phase_fetch_contacts(lua_State *L) {
	return fetch_contacts_entry<BroadPhase>(L, "BroadPhase", "intersect_volume_and_fetch_contacts", [](BroadPhase *p_self, auto &&...p_args) { p_self->intersect_volume_and_fetch_contacts(p_args...); });
}

void lua_override_fetch_contacts(lua_State *L, IRef<Volume> p_volume, const Matrix4 &p_transform, const Vector3 &p_unused, BroadPhase::ContactData *r_contacts, int *r_count, int p_max, int p_flags) {
	int room = contact_room(r_contacts, p_max);
	// Cleared before the script runs, so a method that returns no number leaves the caller with no
	// contacts.
	if (r_count)
		*r_count = 0;
	lua_push_iref(L, p_volume, "Volume");
	// The guards each push one argument and stay alive until the function ends, so the script's
	// use of these engine objects falls within the loan.
	LuaLentArgument<Matrix4> transform(L, (void *)&p_transform, "const Matrix4");
	LuaLentArgument<Vector3> unused(L, (void *)&p_unused, "const Vector3");
	LuaLentArgument<BroadPhase::ContactData> first(L, room ? r_contacts : nullptr, CONTACT_TYPE);
	if (r_count)
		lua_pushlightuserdata(L, r_count);
	else
		lua_pushnil(L);
	lua_pushnumber(L, p_max);
	lua_pushnumber(L, p_flags);
	// Eight arguments: the instance, already on the stack, and the seven pushed here.
	lua_call(L, 8, 1);
	// With room for one record, a returned 5 becomes 1; with no room it becomes 0.
	if (r_count && lua_isnumber(L, -1))
		*r_count = CLAMP(int(LuaNumber{ lua_tonumber(L, -1) }), 0, room);
	lua_pop(L, 1);
}

PhysicsBody *broad_phase_intersect_segment(BroadPhase *p_self, const Vector3 &p_from, const Vector3 &p_to, Vector3 &r_point, Vector3 &r_normal, int p_flags) {
	return p_self->intersect_segment(p_from, p_to, r_point, r_normal, p_flags, IRef<IAPI>());
}
