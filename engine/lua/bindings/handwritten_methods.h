#ifndef HANDWRITTEN_METHODS_H
#define HANDWRITTEN_METHODS_H

#include <lua.hpp>

// Methods of bound classes whose Lua form the generator cannot make: they
// take the slot of a generated member (tolua_handwritten in the packages).

// IAPI call(self, method, values...): calls the object's call with the
// method name and the further values as a List<Variant>, and returns its
// result. The generated overload that takes a List<Variant> falls back to
// it.
int iapi_call(lua_State *L);

// HTTPClient read(self, count): at most min(count, 256) body bytes that are
// available now, as a string (possibly empty), or nil when the client has no
// data to give (see its status for why).
int http_client_read(lua_State *L);

#endif
