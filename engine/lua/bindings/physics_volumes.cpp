// Hand-written entries and overrides of the collision volumes.
#include "lua/bindings/physics_volumes.h"

#include <cstdio>
#include <cstring>

#include "lua/lua_number.h"

// For a class named Box and the method get_support, a base call yields "Lua__Box", "const
// Lua__Box" and "Box__get_support"; any other call yields "Box", "const Box" and "get_support".
// The local CharString must outlive every use of name, and const_self_type is built from
// self_type, so that one comes first.
VolumeEntryNames::VolumeEntryNames(const String &p_class, bool p_base_call, const char *p_method) {
	CharString ascii = p_class.ascii();
	const char *name = ascii.get_data();
	snprintf(self_type, sizeof(self_type), "%s%s", p_base_call ? "Lua__" : "", name);
	snprintf(const_self_type, sizeof(const_self_type), "const %s", self_type);
	if (p_base_call)
		snprintf(function, sizeof(function), "%s__%s", name, p_method);
	else
		snprintf(function, sizeof(function), "%s", p_method);
}

// The number of points a caller may exchange: p_max held within 0..MAX_SUPPORTS, so arrays of
// MAX_SUPPORTS points are never overrun.
int volume_support_room(int p_max) {
	if (p_max < 0)
		return 0;
	return p_max < Volume::MAX_SUPPORTS ? p_max : int(Volume::MAX_SUPPORTS);
}

// Reads the leading run of points and returns its length. With room for 4, {a, b, nil, c} gives 2,
// because the first element that is no live Vector3 ends the run; elements beyond p_room are not
// looked at.
int volume_read_support_table(lua_State *L, int p_index, Vector3 *r_points, int p_room) {
	// Each rawgeti pushes a value, so a relative index such as the -1 passed by
	// volume_override_get_support would soon point at the wrong slot.
	int index = lua_absolute_index(L, p_index);
	int given = 0;
	tolua_Error err;
	for (; given < p_room; given++) {
		lua_rawgeti(L, index, given + 1);
		int element = lua_gettop(L); // tolua's checks push: no relative index
		bool is_point = !lua_isnil(L, element) && tolua_isusertype(L, element, "const Vector3", 0, &err) &&
				!lua_is_deleted_object(L, element, &err);
		if (is_point)
			r_points[given] = *static_cast<const Vector3 *>(tolua_tousertype(L, element, nullptr));
		lua_pop(L, 1);
		if (!is_point)
			break;
	}
	return given;
}

// The count goes out as it is, but the table never reads past p_room: a count of 5 with room for 3
// pushes 5 and three points. A negative count gives an empty table.
void volume_push_support_results(lua_State *L, int p_count, const Vector3 *p_points, int p_room) {
	lua_pushnumber(L, p_count);
	int points = p_count < 0 ? 0 : (p_count < p_room ? p_count : p_room);
	lua_createtable(L, points, 0);
	for (int i = 0; i < points; i++) {
		lua_push_copy(L, p_points[i], "Vector3");
		lua_rawseti(L, -2, i + 1);
	}
}

namespace {

// A Lua number on the stack as a float, or p_keep when it is no number.
float number_or(lua_State *L, int p_index, float p_keep) {
	// Tests the exact type, so a numeric string such as "3" also keeps the old value.
	return lua_type(L, p_index) == LUA_TNUMBER ? float(lua_tonumber(L, p_index)) : p_keep;
}

int clamp_count(int p_count, int p_limit) {
	if (p_count < 0)
		return 0;
	return p_count < p_limit ? p_count : p_limit;
}

// A Plane that is present (nil and deleted objects are not).
bool is_plane(lua_State *L, int p_index, tolua_Error *r_error) {
	return !tolua_isvaluenil(L, p_index, r_error) && tolua_isusertype(L, p_index, "const Plane", 0, r_error) &&
			!lua_is_deleted_object(L, p_index, r_error);
}

// Dereferences without a test, so the slot must have passed is_plane first. The reference points
// into the script's object and holds only while that object lives.
const Plane &to_plane(lua_State *L, int p_index) {
	return *static_cast<const Plane *>(tolua_tousertype(L, p_index, nullptr));
}

// A table whose elements 1 .. n are all Planes.
bool is_plane_table(lua_State *L, int p_index) {
	if (!lua_istable(L, p_index))
		return false;
	tolua_Error err;
	bool planes = true;
	// An empty table passes, since no element fails.
	for (int i = 1, n = int(lua_objlen(L, p_index)); planes && i <= n; i++) {
		lua_rawgeti(L, p_index, i);
		planes = is_plane(L, lua_gettop(L), &err);
		lua_pop(L, 1);
	}
	return planes;
}

// A table of exactly p_length numbers.
bool is_count_table(lua_State *L, int p_index, int p_length) {
	// The exact length matters later: read_face_index_counts reads elements 1 to face_count
	// without testing them again.
	if (!lua_istable(L, p_index) || int(lua_objlen(L, p_index)) != p_length)
		return false;
	bool numbers = true;
	for (int i = 1; numbers && i <= p_length; i++) {
		lua_rawgeti(L, p_index, i);
		numbers = lua_type(L, -1) == LUA_TNUMBER;
		lua_pop(L, 1);
	}
	return numbers;
}

// Like the other readers that return bool, this writes to r_args only after the whole signature
// has matched, so a false result leaves it untouched for the next reader.
bool read_prism(lua_State *L, const char *p_class, ConvexPolygonVolumeArguments &r_args) {
	tolua_Error err;
	if (!(tolua_isusertable(L, 1, p_class, 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) &&
				tolua_isnumber(L, 4, 0, &err) && tolua_isnoobj(L, 5, &err)))
		return false;
	r_args.form = ConvexPolygonVolumeArguments::FORM_PRISM;
	r_args.sides = lua_tonumber_typed(L, 2, 0);
	r_args.radius = lua_tonumber_typed(L, 3, 0);
	r_args.half_height = lua_tonumber_typed(L, 4, 0);
	return true;
}

bool read_box(lua_State *L, const char *p_class, const char *p_vector, ConvexPolygonVolumeArguments &r_args) {
	tolua_Error err;
	if (!(tolua_isusertable(L, 1, p_class, 0, &err) && !tolua_isvaluenil(L, 2, &err) && tolua_isusertype(L, 2, p_vector, 0, &err) &&
				!lua_is_deleted_object(L, 2, &err) && tolua_isnoobj(L, 3, &err)))
		return false;
	r_args.form = ConvexPolygonVolumeArguments::FORM_BOX;
	r_args.extents = *static_cast<const Vector3 *>(tolua_tousertype(L, 2, nullptr));
	return true;
}

// The planes of (3): one Plane, or every Plane of a table; the count is
// capped at the planes given.
bool read_planes(lua_State *L, const char *p_class, ConvexPolygonVolumeArguments &r_args) {
	tolua_Error err;
	if (!(tolua_isusertable(L, 1, p_class, 0, &err) && (is_plane(L, 2, &err) || is_plane_table(L, 2)) &&
				tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err)))
		return false;
	r_args.form = ConvexPolygonVolumeArguments::FORM_PLANES;
	bool one = !lua_istable(L, 2);
	int given = one ? 1 : int(lua_objlen(L, 2));
	int count = lua_tonumber_typed(L, 3, 0);
	bool count_beyond_planes_given = count > given;
	// A count of 5 for a table of 3 planes is reported and becomes 3. A negative count is not
	// reported; the loop does not run and the list stays empty.
	if (count_beyond_planes_given) {
		ERR_PRINT("Condition ' count_beyond_planes_given ' failed.");
		count = given;
	}
	for (int i = 0; i < count; i++) {
		// A lone plane caps the count at 1, so it is added at most once.
		if (one) {
			r_args.planes.push_back(to_plane(L, 2));
			continue;
		}
		lua_rawgeti(L, 2, i + 1);
		r_args.planes.push_back(to_plane(L, lua_gettop(L)));
		lua_pop(L, 1);
	}
	return true;
}

bool read_triangles(lua_State *L, const char *p_class, const char *p_faces, ConvexPolygonVolumeArguments &r_args) {
	tolua_Error err;
	if (!(tolua_isusertable(L, 1, p_class, 0, &err) && !tolua_isvaluenil(L, 2, &err) && tolua_isusertype(L, 2, p_faces, 0, &err) &&
				!lua_is_deleted_object(L, 2, &err) && tolua_isnoobj(L, 3, &err)))
		return false;
	r_args.form = ConvexPolygonVolumeArguments::FORM_TRIANGLES;
	// Keeps a pointer into the script's object rather than a copy, so r_args must be used while
	// that object is still alive.
	r_args.triangles = static_cast<const DVector<Face3> *>(tolua_tousertype(L, 2, nullptr));
	return true;
}

// The face index counts of (1): the number for every face, or the table's
// numbers. Counts that the constructor refuses anyway are not spread out.
void read_face_index_counts(lua_State *L, ConvexPolygonVolumeArguments &r_args) {
	// A table in slot 3 has passed is_count_table, so it holds exactly face_count numbers.
	if (lua_istable(L, 3)) {
		for (int i = 1; i <= r_args.face_count; i++) {
			lua_rawgeti(L, 3, i);
			r_args.face_index_counts.push_back(lua_tonumber_typed(L, -1, 0));
			lua_pop(L, 1);
		}
		return;
	}
	r_args.face_index_count = lua_tonumber_typed(L, 3, 0);
	// This also keeps a negative or tiny face count away from resize. Otherwise 6 faces with the
	// number 4 become a list of six 4s.
	bool counts_refused = r_args.face_count < 3 || r_args.edge_count < 3 || r_args.vertex_count < 3;
	if (counts_refused || r_args.face_index_counts.resize(r_args.face_count) != OK)
		return;
	for (int i = 0; i < r_args.face_count; i++)
		r_args.face_index_counts.set(i, r_args.face_index_count);
}

// (1), which raises the argument error of `new` when its checks fail.
void read_counts(lua_State *L, const char *p_class, ConvexPolygonVolumeArguments &r_args) {
	tolua_Error err;
	// Slot 2 must prove to be a number before it serves as the expected table length. A table of
	// the wrong length falls through to the number test, which fails and fills err for the report.
	bool passed = tolua_isusertable(L, 1, p_class, 0, &err) && tolua_isnumber(L, 2, 0, &err) &&
			(is_count_table(L, 3, lua_tonumber_typed(L, 2, 0)) || tolua_isnumber(L, 3, 0, &err)) &&
			tolua_isnumber(L, 4, 0, &err) && tolua_isnumber(L, 5, 0, &err) && tolua_isnoobj(L, 6, &err);
	check_arguments(L, passed, "new", &err);
	r_args.form = ConvexPolygonVolumeArguments::FORM_COUNTS;
	r_args.face_count = lua_tonumber_typed(L, 2, 0);
	r_args.edge_count = lua_tonumber_typed(L, 4, 0);
	r_args.vertex_count = lua_tonumber_typed(L, 5, 0);
	read_face_index_counts(L, r_args);
}

} // namespace

void ConvexPolygonVolumeArguments::read(lua_State *L, const char *p_class) {
	// The wrapper's constructors test their user types without "const".
	bool wrapper = strncmp(p_class, "Lua__", 5) == 0;
	// The first signature that matches wins. The counts form comes last because it is the one that
	// raises an error instead of returning false, so calls matching no form end there.
	if (read_prism(L, p_class, *this) || read_box(L, p_class, wrapper ? "Vector3" : "const Vector3", *this) ||
			read_planes(L, p_class, *this) || read_triangles(L, p_class, wrapper ? "DVector<Face3>" : "const DVector<Face3>", *this))
		return;
	read_counts(L, p_class, *this);
}

// Scripts cannot write to the float references, so the range goes in as two numbers and comes back
// as two results. A result that is missing or no number keeps the incoming value on its side.
void volume_override_project_range(lua_State *L, const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max) {
	LuaLentArgument<const Vector3> axis(L, (void *)&p_axis, "const Vector3");
	LuaLentArgument<const Matrix4> transform(L, (void *)&p_transform, "const Matrix4");
	lua_pushnumber(L, r_min);
	lua_pushnumber(L, r_max);
	lua_call(L, 5, 2);
	r_min = number_or(L, -2, r_min);
	r_max = number_or(L, -1, r_max);
	lua_pop(L, 2);
}

// The script can answer in two ways: return a table of points as the second result, or fill the
// single point it was lent. The table wins when both are used.
void volume_override_get_support(lua_State *L, const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max) {
	int room = r_supports ? volume_support_room(p_max) : 0;
	// Declared before the guards, so it is destroyed after them and the lent point never outlives
	// its storage.
	Vector3 first;
	// Lent until the results are read: a returned table may hold them.
	LuaLentArgument<const Vector3> axis(L, (void *)&p_axis, "const Vector3");
	LuaLentArgument<const Matrix4> transform(L, (void *)&p_transform, "const Matrix4");
	LuaLentArgument<Vector3> point(L, &first, "Vector3");
	lua_pushlightuserdata(L, &r_amount);
	lua_pushnumber(L, p_max);
	lua_call(L, 6, 2);
	int given = 0;
	// Without a destination room is 0, so neither branch writes through r_supports.
	if (lua_istable(L, -1))
		given = volume_read_support_table(L, -1, r_supports, room);
	else if (room > 0) {
		r_supports[0] = first;
		given = 1;
	}
	// A missing count means 1, even beside a longer table: three points with a nil count give 1. A
	// count of 5 with two points is held to 2, so the caller never reads a point that was not
	// written.
	int count = lua_isnoneornil(L, -2) ? 1 : int(lua_tonumber_typed(L, -2, 0));
	r_amount = clamp_count(count, given);
	lua_pop(L, 2);
}

Volume::VolumeType volume_override_get_volume_type(lua_State *L) {
	lua_call(L, 1, 1);
	// Converted to 64 bits before the range test, so a large number is not first cut down to an
	// int that might look valid. A result that is no number counts as 0, which the test accepts.
	Sint64 type = lua_type(L, -1) == LUA_TNUMBER ? lua_number_to_int64(lua_tonumber(L, -1)) : 0;
	// Popped before the range test, which may return early, so the stack is balanced on both
	// paths.
	lua_pop(L, 1);
	// The enumeration holds the values of its three bits.
	ERR_FAIL_COND_V(type < 0 || type > 7, Volume::SPHERE);
	return Volume::VolumeType(type);
}
