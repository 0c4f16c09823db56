#ifndef BINDINGS_PHYSICS_VOLUMES_H
#define BINDINGS_PHYSICS_VOLUMES_H

// Hand-written entries and overrides of the collision volumes in the physics
// package (physics.pkg): the ones that cross a support buffer, a plane array
// or a face index count array, and the IAPI `set` that hands its value back.

#include <lua.hpp>
#include <tolua++.h>
#include <type_traits>

#include "collision/convex_polygon_volume.h"
#include "collision/ellipsoid_volume.h"
#include "collision/pill_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "collision/triangle_mesh_volume.h"
#include "lua/bindings/audio.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/tolua_base.h"
#include "lua/tolua_support.h"
#include "types/vector.h"

// The names an entry of class X checks and reports: X's class table, or
// for a base-call entry (X__m of the wrapper Lua__X) the wrapper's, and the
// function's Lua name. Built once per entry.
struct VolumeEntryNames {
	char self_type[64];
	char const_self_type[70];
	char function[64];

	VolumeEntryNames(const String &p_class, bool p_base_call, const char *p_method);
};

// Support points the engine may write in one get_support call from Lua:
// min(max, MAX_SUPPORTS) of them, never fewer than none.
int volume_support_room(int p_max);

// Reads the support points a script handed over in the table at p_index
// (Vector3 values from 1 on, up to the first other value) into r_points;
// their number, at most p_room.
int volume_read_support_table(lua_State *L, int p_index, Vector3 *r_points, int p_room);

// Pushes get_support's results: the count, then a table with the points
// r_points[0 .. count-1] (count clamped to 0 .. p_room) as new Vector3
// values Lua owns.
void volume_push_support_results(lua_State *L, int p_count, const Vector3 *p_points, int p_room);

// get_support(self, direction, transform, vertices, count, max) of class X
// (through the virtual method) or, for the base call X__get_support of its
// wrapper, X's own method. The engine gets room for min(max, MAX_SUPPORTS)
// points; the first lands in `vertices` when one is given and the volume
// gave one; results: the count and a table of all points.
template <class X, bool BASE_CALL>
int volume_get_support(lua_State *L) {
	static const VolumeEntryNames names(X::get_type_static(), BASE_CALL, "get_support");
	tolua_Error err;
	check_arguments(L,
			lua_is_const_self(L, names.const_self_type, &err) &&
					!tolua_isvaluenil(L, 2, &err) && tolua_isusertype(L, 2, "const Vector3", 0, &err) && !lua_is_deleted_object(L, 2, &err) &&
					!tolua_isvaluenil(L, 3, &err) && tolua_isusertype(L, 3, "const Matrix4", 0, &err) && !lua_is_deleted_object(L, 3, &err) &&
					tolua_isusertype(L, 4, "Vector3", 0, &err) && tolua_isnumber(L, 5, 0, &err) &&
					tolua_isnumber(L, 6, 0, &err) && tolua_isnoobj(L, 7, &err),
			names.function, &err);
	const X *self = check_self<const X>(L, names.function);
	const Vector3 &axis = *static_cast<const Vector3 *>(tolua_tousertype(L, 2, nullptr));
	const Matrix4 &transform = *static_cast<const Matrix4 *>(tolua_tousertype(L, 3, nullptr));
	Vector3 *first = static_cast<Vector3 *>(tolua_tousertype(L, 4, nullptr));
	int count = lua_tonumber_typed(L, 5, 0);
	int room = volume_support_room(lua_tonumber_typed(L, 6, 0));
	Vector3 points[Volume::MAX_SUPPORTS];
	if constexpr (BASE_CALL)
		self->X::get_support(axis, transform, points, count, room);
	else
		self->get_support(axis, transform, points, count, room);
	if (first && count > 0 && room > 0)
		*first = points[0];
	volume_push_support_results(L, count, points, room);
	return 2;
}

// set(self, path, value) of class X, or X__set of its wrapper (X's own set):
// sets the property and returns the value as converted.
template <class X, bool BASE_CALL>
int volume_set(lua_State *L) {
	static const VolumeEntryNames names(X::get_type_static(), BASE_CALL, "set");
	tolua_Error err;
	check_arguments(L,
			lua_is_self(L, names.self_type, &err) && tolua_isstring(L, 2, 0, &err) &&
					lua_is_variant(L, 3, &err) && tolua_isnoobj(L, 4, &err),
			names.function, &err);
	X *self = check_self<X>(L, names.function);
	String path = lua_to_string(L, 2);
	Variant value = lua_to_variant(L, 3);
	if constexpr (BASE_CALL)
		self->X::set(path, value);
	else
		self->set(path, value);
	lua_push_variant(L, value);
	return 1;
}

// ConvexPolygonVolume `new`, `new_local` and call syntax, for the class (T
// ConvexPolygonVolume) and its wrapper: the five constructors tried from
// the prism down to the counts, the last one reporting a mismatch.
//   (5) sides, radius, half height
//   (4) box half extents (Vector3)
//   (3) planes (a Plane or a table of Planes), plane count: the count is
//       capped, with a report, at the planes given
//   (2) triangles (DVector<Face3>)
//   (1) face count, face index count (a number for every face, or a table
//       with one number per face), edge count, vertex count; the second
//       result is that argument as given
template <class T, bool LOCAL>
int convex_polygon_volume_new(lua_State *L);

// The arguments of one ConvexPolygonVolume constructor, read from the stack
// of `new` by the first overload whose checks pass; the argument error of
// overload (1) when none does.
struct ConvexPolygonVolumeArguments {
	enum Form {
		FORM_COUNTS,
		FORM_TRIANGLES,
		FORM_PLANES,
		FORM_BOX,
		FORM_PRISM,
	};
	Form form = FORM_COUNTS;
	int face_count = 0;
	int face_index_count = 0; // the one count given for every face
	DVector<int> face_index_counts;
	int edge_count = 0;
	int vertex_count = 0;
	const DVector<Face3> *triangles = nullptr;
	Vector<Plane> planes;
	Vector3 extents;
	int sides = 0;
	float radius = 0;
	float half_height = 0;

	// Raises the argument error of `new` (class table p_class) when no
	// overload takes the stack.
	void read(lua_State *L, const char *p_class);
};

// The volume the arguments describe, allocated as T.
template <class T>
T *convex_polygon_volume_construct(const ConvexPolygonVolumeArguments &p_args) {
	switch (p_args.form) {
		case ConvexPolygonVolumeArguments::FORM_PRISM:
			return memnew(T(p_args.sides, p_args.radius, p_args.half_height));
		case ConvexPolygonVolumeArguments::FORM_BOX:
			return memnew(T(p_args.extents));
		case ConvexPolygonVolumeArguments::FORM_PLANES:
			return memnew(T(p_args.planes.size() ? &p_args.planes[0] : nullptr, p_args.planes.size()));
		case ConvexPolygonVolumeArguments::FORM_TRIANGLES:
			return memnew(T(*p_args.triangles));
		default:
			return memnew(T(p_args.face_count, p_args.face_index_counts, p_args.edge_count, p_args.vertex_count));
	}
}

template <class T, bool LOCAL>
int convex_polygon_volume_new(lua_State *L) {
	const char *type = std::is_base_of<ToluaBase, T>::value ? "Lua__ConvexPolygonVolume" : "ConvexPolygonVolume";
	ConvexPolygonVolumeArguments args;
	args.read(L, type);
	lua_push_iobj(L, convex_polygon_volume_construct<T>(args), type);
	if (LOCAL)
		lua_register_gc_top(L);
	if (args.form != ConvexPolygonVolumeArguments::FORM_COUNTS)
		return 1;
	if (lua_istable(L, 3))
		lua_pushvalue(L, 3);
	else
		lua_pushnumber(L, args.face_index_count);
	return 2;
}

// Overrides of the volume slots that a generated override cannot carry,
// each called with the instance's Lua method and the instance on the stack
// and leaving the stack as it was before the lookup.

// project_range: the script may return min and max; a result that is not a
// number leaves that bound as it was.
void volume_override_project_range(lua_State *L, const Vector3 &p_axis, const Matrix4 &p_transform, float &r_min, float &r_max);

// get_support: the script writes one point into the Vector3 argument
// (zeroed first) or returns a table of points after its count. The count
// (1 when the script returns none) is clamped to 0 .. p_max and to the
// points given, and only given points are copied to r_supports.
void volume_override_get_support(lua_State *L, const Vector3 &p_axis, const Matrix4 &p_transform, Vector3 *r_supports, int &r_amount, int p_max);

// get_volume_type: a number truncated toward zero, 0 for anything else. A
// number outside the values the type enumeration holds (0 .. 7) is
// reported and reads as 0.
Volume::VolumeType volume_override_get_volume_type(lua_State *L);

#endif
