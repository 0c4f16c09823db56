// Hand-written entries of the render package.
#include "lua/bindings/render.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_values.h"
#include "lua/tolua_support.h"
#include "render/default_indexer.h"
#include "render/renderer.h"

namespace {

// PRIMITIVE_POINTS_MAX sizes the stack buffers of renderer_render_primitive, whose range check
// spells out the same 4, so the two must change together. PRIMITIVE_ARG_LIMIT is the first stack
// index that has to be empty: self is 1, points 2 and the arrays 3 to 7.
enum {
	PRIMITIVE_POINTS_MAX = 4,
	PRIMITIVE_ARG_LIMIT = 8, // self, points and five arrays
};

// Raises the argument error of p_arg, naming p_type as expected.
void entry_error(lua_State *L, int p_arg, const char *p_function, const char *p_type) {
	// Filled by hand because the bad value is an entry inside a table, which tolua's argument
	// tests did not look at. The index reported is that of the table argument, not the position of
	// the entry.
	tolua_Error err;
	err.index = p_arg;
	err.array = 0;
	err.type = p_type;
	check_arguments(L, false, p_function, &err);
}

// Judges a table by entry 1 alone; an absent argument, a non-table and an empty table all give
// false. lua_type does not convert, so the string "1" is not taken for a number here.
bool first_entry_is(lua_State *L, int p_arg, int p_lua_type) {
	if (!lua_istable(L, p_arg))
		return false;
	lua_rawgeti(L, p_arg, 1);
	bool is = lua_type(L, -1) == p_lua_type;
	lua_pop(L, 1);
	return is;
}

// Copies entries 1 to p_count of the table at p_arg, each a user value of
// type p_type (or its const form), into r_values.
template <class T>
void read_entries(lua_State *L, int p_arg, int p_count, const char *p_type, const char *p_const_type, T *r_values) {
	for (int i = 0; i < p_count; i++) {
		lua_rawgeti(L, p_arg, i + 1);
		int entry = lua_gettop(L); // tolua's tests take absolute indices only
		tolua_Error err;
		// A wrong type and a missing entry both end as null: the first fails the test, while nil
		// passes it and then yields no pointer. The local err is dropped, as entry_error builds
		// the report.
		const T *value = tolua_isusertype(L, entry, p_const_type, 0, &err) ? static_cast<const T *>(tolua_tousertype(L, entry, nullptr)) : nullptr;
		// The pointer stays usable after the pop because the table still refers to the userdata.
		// Popping first also leaves the stack balanced on both paths.
		lua_pop(L, 1);
		if (!value)
			return entry_error(L, p_arg, "render_primitive", p_type);
		r_values[i] = *value;
	}
}

// The user-value array at p_arg when one is given, else null.
template <class T>
const T *optional_entries(lua_State *L, int p_arg, int p_count, const char *p_type, const char *p_const_type, T *r_values) {
	// Null tells the renderer that the array was not given. Once entry 1 is a user value the table
	// counts as given, and a later bad entry raises an error instead of falling back to null.
	if (!first_entry_is(L, p_arg, LUA_TUSERDATA))
		return nullptr;
	read_entries(L, p_arg, p_count, p_type, p_const_type, r_values);
	return r_values;
}

const float *optional_uvs(lua_State *L, int p_arg, int p_count, float *r_uvs) {
	if (!first_entry_is(L, p_arg, LUA_TNUMBER))
		return nullptr;
	for (int i = 0; i < p_count; i++) {
		lua_rawgeti(L, p_arg, i + 1);
		// Only entry 1 decides whether uvs are used; later ones are read leniently. For two
		// points, {0.5, "0.25", true} gives 0.5, 0.25, 0, 0, since lua_isnumber accepts numeric
		// strings.
		r_uvs[i] = lua_isnumber(L, -1) ? float(lua_tonumber(L, -1)) : 0.0f;
		lua_pop(L, 1);
	}
	return r_uvs;
}

int clamped_light_count(lua_State *L, int p_given) {
	// Index 3 is the count argument of render_set_lights. Left out it reads as 0, so a light
	// passed without a count sets no lights.
	int count = lua_number_to_integer<int>(tolua_tonumber(L, 3, 0));
	// The upper bound keeps the renderer inside the caller's one-element array: with one light, a
	// count of 3 becomes 1.
	if (count > p_given) {
		ERR_PRINT("Light count above the lights given: clamped to them.");
		return p_given;
	}
	return count < 0 ? 0 : count;
}

} // namespace

int renderer_set_lights(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Renderer", 0, &err) && lua_is_iref(L, 2, 1, &err) && tolua_isnumber(L, 3, 1, &err) && tolua_isnoobj(L, 4, &err),
			"render_set_lights", &err);
	Renderer *self = check_self<Renderer>(L, "render_set_lights");
	IRef<Light> lights[1] = { lua_to_iref(L, 2, nullptr) };
	int given = lights[0].is_null() ? 0 : 1;
	self->render_set_lights(lights, clamped_light_count(L, given));
	// With self as the only argument there is no slot 2 to copy, so nil is pushed explicitly.
	if (lua_gettop(L) >= 2)
		lua_pushvalue(L, 2);
	else
		lua_pushnil(L);
	return 1;
}

int renderer_render_primitive(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Renderer", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_istable(L, 3, 0, &err) && tolua_isnoobj(L, PRIMITIVE_ARG_LIMIT, &err),
			"render_primitive", &err);
	Renderer *self = check_self<Renderer>(L, "render_primitive");
	int p_points = lua_number_to_integer<int>(lua_tonumber(L, 2)); // named as the report reads
	// Has to stand before the first table read: the buffers hold 4 points, and third and uvs 8
	// entries, which 2 * points would overrun from 5 points on.
	ERR_FAIL_COND_V(p_points > 4, 0);
	int points = p_points < 0 ? 0 : p_points; // the renderer reports the count; nothing is read for it
	Vector3 vertices[PRIMITIVE_POINTS_MAX];
	Vector3 normals[PRIMITIVE_POINTS_MAX];
	Vector3 third[2 * PRIMITIVE_POINTS_MAX];
	Color colors[PRIMITIVE_POINTS_MAX];
	float uvs[2 * PRIMITIVE_POINTS_MAX];
	// Vertices are required, so they skip the first-entry test: a table with fewer than points
	// entries raises the argument error.
	read_entries(L, 3, points, "Vector3", "const Vector3", vertices);
	// The optional readers run as call arguments, in an order C++ leaves open. That works because
	// each fills its own buffer and restores the Lua stack.
	self->render_primitive(p_points, vertices,
			optional_entries(L, 4, points, "Vector3", "const Vector3", normals),
			optional_entries(L, 5, 2 * points, "Vector3", "const Vector3", third),
			optional_entries(L, 6, points, "Color", "const Color", colors),
			optional_uvs(L, 7, 2 * points, uvs));
	return 0;
}

int surface_set_array(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Surface", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isVariant(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"set_array", &err);
	Surface *self = check_self<Surface>(L, "set_array");
	Variant value = lua_to_variant(L, 3);
	self->set_array(lua_number_to_integer<int>(lua_tonumber(L, 2)), value);
	lua_push_variant(L, value);
	return 1;
}

int surface_create(lua_State *L) {
	tolua_Error err;
	// Once checked is false no later test runs, so err keeps describing the first bad argument.
	bool checked = tolua_isusertype(L, 1, "Surface", 0, &err);
	for (int arg = 2; arg <= 5; arg++)
		checked = checked && tolua_isnumber(L, arg, 0, &err);
	checked = checked && tolua_isnumber(L, 6, 1, &err) && tolua_isnumber(L, 7, 1, &err) && tolua_isnoobj(L, 8, &err);
	check_arguments(L, checked, "create", &err);
	Surface *self = check_self<Surface>(L, "create");
	int values[4];
	for (int i = 0; i < 4; i++)
		values[i] = lua_number_to_integer<int>(lua_tonumber(L, i + 2));
	int index_array_len = lua_number_to_integer<int>(tolua_tonumber(L, 6, Surface::NO_INDEX_ARRAY));
	// Create gets the address of this single byte, and what it leaves there is the result. A
	// number of 261 goes in as 5.
	Uint8 custom_format = lua_number_to_integer<Uint8>(tolua_tonumber(L, 7, 0));
	self->create(values[0], values[1], values[2], values[3], index_array_len, &custom_format);
	lua_pushnumber(L, custom_format);
	return 1;
}

int mesh_get_faces(lua_State *L) {
	static const LuaClassKey FACE_CLASS = { "Face3" };
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "const Mesh", 0, &err) && tolua_isnoobj(L, 2, &err), "get_faces", &err);
	const Mesh *self = check_self<const Mesh>(L, "get_faces");
	DVector<Face3> faces = self->get_faces();
	lua_createtable(L, faces.size(), 0);
	for (int i = 0; i < faces.size(); i++) {
		// Each face is pushed as its own copy, because the local array is gone when the entry
		// returns. The new value lies above the table, hence -2, and lua_rawseti pops it. A mesh
		// without faces returns an empty table, not nil.
		lua_push_copy(L, faces.get(i), FACE_CLASS);
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

namespace {

typedef void (SpatialIndexer::*LightOperation)(const IRef<Light> &);

// Shared body of the three light entries. p_function only names the entry in error reports and
// p_operation does the work, so callers must pass a matching pair.
int spatial_indexer_light(lua_State *L, const char *p_function, LightOperation p_operation) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "SpatialIndexer", 0, &err) && lua_is_iref(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err),
			p_function, &err);
	SpatialIndexer *self = check_self<SpatialIndexer>(L, p_function);
	IRef<Light> light = lua_to_iref(L, 2, nullptr);
	ERR_FAIL_COND_V(light.is_null(), 0); // no result reads nil
	(self->*p_operation)(light);
	// Returns the script's own argument instead of boxing the light again.
	lua_pushvalue(L, 2);
	return 1;
}

} // namespace

int spatial_object_set_owner(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "SpatialObject", 0, &err) && lua_is_iref(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err),
			"set_owner", &err);
	SpatialObject *self = check_self<SpatialObject>(L, "set_owner");
	IRef<IAPI> owner = lua_to_iref(L, 2, nullptr);
	self->set_owner(owner.ptr());
	// Tests the converted reference, not the argument, so the script gets back nil whenever null
	// was stored as the owner.
	if (owner.is_null())
		lua_pushnil(L);
	else
		lua_pushvalue(L, 2);
	return 1;
}

int spatial_object_delete(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "SpatialObject", 0, &err) && tolua_isnoobj(L, 2, &err), "delete", &err);
	SpatialObject *self = check_self<SpatialObject>(L, "delete");
	// Only a DefaultObject knows its indexer. Any other object, or one that is in no indexer, is
	// deleted directly in the branch below.
	DefaultObject *filed = dynamic_cast<DefaultObject *>(self);
	if (!filed || !filed->indexer) {
		lua_delete_usertype(L, self);
		return 0;
	}
	// Detaching comes before the removal, since the removal may free the object and its userdata
	// must not point to it by then.
	lua_detach_usertype(L, 1);
	filed->indexer->remove_spatial_object(filed);
	return 0;
}

int spatial_indexer_remove_spatial_object(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "SpatialIndexer", 0, &err) && tolua_isusertype(L, 2, "SpatialObject", 1, &err) && tolua_isnoobj(L, 3, &err),
			"remove_spatial_object", &err);
	SpatialIndexer *self = check_self<SpatialIndexer>(L, "remove_spatial_object");
	SpatialObject *object = static_cast<SpatialObject *>(tolua_tousertype(L, 2, nullptr));
	// The type test lets a nil or absent object through, so null is stopped here, before the
	// detach and the removal.
	ERR_FAIL_COND_V(!object, 0);
	lua_detach_usertype(L, 2); // a removal during a render frees the object only when the render ends
	self->remove_spatial_object(object);
	return 0;
}

int spatial_indexer_add_light(lua_State *L) {
	return spatial_indexer_light(L, "add_light", &SpatialIndexer::add_light);
}

int spatial_indexer_add_global_light(lua_State *L) {
	return spatial_indexer_light(L, "add_global_light", &SpatialIndexer::add_global_light);
}

// The light comes back from a removal too, so a script can pass the result straight to another
// indexer's add_light.
int spatial_indexer_remove_global_light(lua_State *L) {
	return spatial_indexer_light(L, "remove_global_light", &SpatialIndexer::remove_global_light);
}
