#ifndef BINDINGS_MATH_VALUES_H
#define BINDINGS_MATH_VALUES_H

#include <lua.hpp>

// Hand-written entries of the math_values package: the members whose engine
// operation reads or writes several elements through one pointer. A script
// can hand over only whole objects, so these take or return Lua tables and
// never let the engine reach past what they gave it.

// ConvexGroup intersects(self, points, count): points is one Vector3, a table
// of them, or nil; count is clamped to 0..the number of points given.
int convex_group_intersects(lua_State *L);

// Rect3 intersects_convex_poly(self, planes, count): planes is one Plane, a
// table of them, or nil; count is clamped as above.
int rect3_intersects_convex_poly(lua_State *L);

// Face3 split_by_plane(self, plane, res, over [, epsilon]): the engine gets
// room for three faces and three flags; the first face is copied into res
// (nil allowed). Results: the face count, the first flag, a table of the
// faces and a table of the flags.
int face3_split_by_plane(lua_State *L);

// Face3 get_support(self, normal, transform, vertices, count, max): max is
// clamped to 0..3; the first vertex is copied into vertices (nil allowed).
// Results: the count and a table of the vertices.
int face3_get_support(lua_State *L);

#endif
