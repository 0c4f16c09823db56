#ifndef BINDINGS_RENDER_H
#define BINDINGS_RENDER_H

#include <lua.hpp>

// Hand-written entries of the render package (render.pkg): the members whose
// engine methods take buffers (arrays with a count, an in/out byte) that a
// Lua value cannot be handed to directly. None of them ever reads or writes
// past what the script gave.

// Renderer render_set_lights(self, light = nil, count = 0): the renderer's
// lights are a one-element array holding the light; a count above the
// lights given (1 with a light, 0 without) is clamped to them with a report,
// and a negative one passes as 0. Returns the light given (nil for none).
int renderer_set_lights(lua_State *L);

// Renderer render_primitive(self, points, vertices, normals, third, colours,
// uvs): one immediate primitive. Vertices is a table of points Vector3
// values. Normals (points Vector3), the third array (2 * points Vector3) and
// colours (points Color) are used when given as a table whose first entry is
// a user value, and then every entry must be of its type (a Color is never
// read as a Vector3); uvs are used when the table's first entry is a number
// and supply 2 * points numbers (a missing or non-number entry reads 0). A
// points value above 4 is reported and draws nothing.
int renderer_render_primitive(lua_State *L);

// Surface set_array(self, index, value): stores the array and returns the
// value as converted to a Variant and back (a table comes back as a new
// table).
int surface_set_array(lua_State *L);

// Surface create(self, primitive, format, flags, length, index_length = -1,
// custom_format = 0): the custom-array format is one 8-bit in/out value (the
// low 8 bits of the number); returns what it holds after the call.
int surface_create(lua_State *L);

// Mesh get_faces(self): the triangles of the mesh's triangle surfaces as a
// table of Face3 values (1 to n) that Lua owns.
int mesh_get_faces(lua_State *L);

// The spatial index's entries. An object scripts hold came from an index
// (no script makes one), so taking it out of its index is what frees it.

// SpatialObject set_owner(self, owner): stores the engine object (nil for
// none) as the owner and returns it.
int spatial_object_set_owner(lua_State *L);

// SpatialObject delete(self): takes the object out of the index that filed
// it, which destroys it; the index never keeps a freed object.
int spatial_object_delete(lua_State *L);

// SpatialIndexer remove_spatial_object(self, object): takes the object out
// and destroys it; every userdata of it then reads as deleted. Nil is
// reported and changes nothing.
int spatial_indexer_remove_spatial_object(lua_State *L);

// SpatialIndexer add_light, add_global_light, remove_global_light (self,
// light): hand the light to the index and return it. A nil light is
// reported, changes nothing and returns nil.
int spatial_indexer_add_light(lua_State *L);
int spatial_indexer_add_global_light(lua_State *L);
int spatial_indexer_remove_global_light(lua_State *L);

#endif
