// Hand-written entries of the math_values package.
#include "lua/bindings/math_values.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "types/math/convex_group.h"
#include "types/math/face3.h"
#include "types/vector.h"

namespace {

enum {
	SPLIT_FACES_MAX = 3, // a triangle cut by a plane gives at most three
	SUPPORT_VERTICES_MAX = 3
};

// A reference argument: present, not nil, of the type, not deleted.
bool is_value(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error) {
	// tolua's type test accepts nil, which would read as a null pointer. The callers dereference
	// these arguments without a further test, so nil has to be ruled out here.
	return !tolua_isvaluenil(L, p_index, r_error) && tolua_isusertype(L, p_index, p_type, 0, r_error)
			&& !lua_is_deleted_object(L, p_index, r_error);
}

// One object of the type, a table of them, or nil.
bool is_object_or_table(lua_State *L, int p_index, const char *p_type, tolua_Error *r_error) {
	// A table passes whatever it contains; its elements are tested one by one in gather_elements.
	// Nil passes through tolua's type test.
	return lua_istable(L, p_index) || tolua_isusertype(L, p_index, p_type, 0, r_error);
}

// Copies what the argument at p_index holds (one object, a table of them read
// from 1 up to the first nil, or nothing) into r_elements. An element of
// another type raises the argument error for that slot.
template <class T>
void gather_elements(lua_State *L, int p_index, const char *p_type, const char *p_function, Vector<T> &r_elements) {
	tolua_Error err;
	if (!lua_istable(L, p_index)) {
		const T *one = static_cast<const T *>(tolua_tousertype(L, p_index, nullptr));
		if (one)
			r_elements.push_back(*one);
		return;
	}
	// The raw read ignores metamethods, and the loop has no other end than a nil: a table { a,
	// nil, b } gives only a.
	for (int i = 1;; i++) {
		lua_rawgeti(L, p_index, i);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 1);
			return;
		}
		int element = lua_gettop(L); // tolua's tests push: no relative index
		bool valid = tolua_isusertype(L, element, p_type, 0, &err) && !lua_is_deleted_object(L, element, &err);
		// A failed test records the stack slot of the element, which means nothing to the script.
		// Putting the argument's own index back before the check makes the error name the table
		// that was passed.
		err.index = p_index;
		check_arguments(L, valid, p_function, &err);
		// The element is copied while it is still on the stack, so the vector does not depend on
		// the Lua object after the pop.
		r_elements.push_back(*static_cast<const T *>(tolua_tousertype(L, element, nullptr)));
		lua_pop(L, 1);
	}
}

// The count argument, kept within the elements given.
int clamped_count(lua_State *L, int p_index, int p_given) {
	int count = lua_number_to_integer<int>(lua_tonumber(L, p_index));
	// With 3 elements given, a count of 5 becomes 3 and -2 becomes 0, so the engine cannot read
	// past the gathered vector.
	return CLAMP(count, 0, p_given);
}

template <class T>
const T *first_element(const Vector<T> &p_elements) {
	// An empty vector has no element to take the address of. The null goes to the engine together
	// with a count that clamped_count has brought down to 0.
	return p_elements.size() ? &p_elements[0] : nullptr;
}

// Pushes a table of Lua-owned copies of p_count elements.
template <class T>
void push_copies(lua_State *L, const T *p_elements, int p_count, const char *p_type) {
	lua_createtable(L, p_count, 0);
	for (int i = 0; i < p_count; i++) {
		lua_push_copy(L, p_elements[i], p_type);
		// The new copy is on top and the table just below it, hence -2. Lua tables count from 1,
		// so element 0 goes to key 1.
		lua_rawseti(L, -2, i + 1);
	}
}

void push_flags(lua_State *L, const bool *p_flags, int p_count) {
	lua_createtable(L, p_count, 0);
	for (int i = 0; i < p_count; i++) {
		lua_pushboolean(L, p_flags[i]);
		lua_rawseti(L, -2, i + 1);
	}
}

} // namespace

int convex_group_intersects(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, "const ConvexGroup", 0, &err) && is_object_or_table(L, 2, "const Vector3", &err)
					&& tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"intersects", &err);
	const ConvexGroup *self = check_self<const ConvexGroup>(L, "intersects");
	Vector<Vector3> points;
	gather_elements(L, 2, "const Vector3", "intersects", points);
	lua_pushboolean(L, self->intersects(first_element(points), clamped_count(L, 3, points.size())));
	return 1;
}

int rect3_intersects_convex_poly(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, "const Rect3", 0, &err) && is_object_or_table(L, 2, "const Plane", &err)
					&& tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"intersects_convex_poly", &err);
	const Rect3 *self = check_self<const Rect3>(L, "intersects_convex_poly");
	Vector<Plane> planes;
	gather_elements(L, 2, "const Plane", "intersects_convex_poly", planes);
	lua_pushboolean(L, self->intersects_convex_poly(first_element(planes), clamped_count(L, 3, planes.size())));
	return 1;
}

int face3_split_by_plane(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, "const Face3", 0, &err) && is_value(L, 2, "const Plane", &err)
					&& tolua_isusertype(L, 3, "Face3", 0, &err) && tolua_isboolean(L, 4, 0, &err)
					&& tolua_isnumber(L, 5, 1, &err) && tolua_isnoobj(L, 6, &err),
			"split_by_plane", &err);
	const Face3 *self = check_self<const Face3>(L, "split_by_plane");
	const Plane &plane = *static_cast<const Plane *>(tolua_tousertype(L, 2, nullptr));
	Face3 *res = static_cast<Face3 *>(tolua_tousertype(L, 3, nullptr));
	// The script's boolean seeds only the first flag. The others start as false, so a flag the
	// engine leaves alone still has a defined value when it is pushed.
	bool flags[SPLIT_FACES_MAX] = { (bool)lua_toboolean(L, 4), false, false };
	double epsilon = tolua_tonumber(L, 5, CMP_EPSILON);
	Face3 faces[SPLIT_FACES_MAX];
	int count = self->split_by_plane(plane, faces, flags, epsilon);
	// The count bounds every later read of faces and flags, so it is held to the size of those
	// arrays.
	count = CLAMP(count, 0, int(SPLIT_FACES_MAX));
	// The third argument may be nil, and then only the returned table carries the faces. When no
	// face results, the script's object keeps its old value.
	if (res && count > 0)
		*res = faces[0];
	lua_pushnumber(L, count);
	lua_pushboolean(L, flags[0]);
	push_copies(L, faces, count, "Face3");
	push_flags(L, flags, count);
	// The results are the count, the first flag, the table of faces and the table of flags. For
	// two faces both tables have the keys 1 and 2; for none they are empty, yet the first flag is
	// still returned.
	return 4;
}

int face3_get_support(lua_State *L) {
	tolua_Error err;
	check_arguments(L,
			tolua_isusertype(L, 1, "const Face3", 0, &err) && is_value(L, 2, "const Vector3", &err)
					&& is_value(L, 3, "const Matrix4", &err) && tolua_isusertype(L, 4, "Vector3", 0, &err)
					&& tolua_isnumber(L, 5, 0, &err) && tolua_isnumber(L, 6, 0, &err) && tolua_isnoobj(L, 7, &err),
			"get_support", &err);
	const Face3 *self = check_self<const Face3>(L, "get_support");
	const Vector3 &normal = *static_cast<const Vector3 *>(tolua_tousertype(L, 2, nullptr));
	const Matrix4 &transform = *static_cast<const Matrix4 *>(tolua_tousertype(L, 3, nullptr));
	Vector3 *first = static_cast<Vector3 *>(tolua_tousertype(L, 4, nullptr));
	int count = lua_number_to_integer<int>(lua_tonumber(L, 5));
	int max = lua_number_to_integer<int>(lua_tonumber(L, 6));
	// The engine writes into a local array of three vertices, so a larger limit from the script,
	// say 10, is cut to 3 before the call.
	max = CLAMP(max, 0, int(SUPPORT_VERTICES_MAX));
	Vector3 vertices[SUPPORT_VERTICES_MAX];
	self->get_support(normal, transform, vertices, &count, max);
	int written = CLAMP(count, 0, max); // with max 0 the engine leaves count as given
	if (first && written > 0)
		*first = vertices[0];
	// The count goes back as the engine left it, while the table holds only the vertices within
	// the limit. Called with count 7 and max 0, the script gets 7 and an empty table.
	lua_pushnumber(L, count);
	push_copies(L, vertices, written, "Vector3");
	return 2;
}
