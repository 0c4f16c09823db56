#ifndef BINDINGS_OS_H
#define BINDINGS_OS_H

#include <lua.hpp>

// Hand-written entries of the os package (os.pkg).

// HTTPClient read(self, count): at most min(count, 256) body bytes that are
// available now, as a string (possibly empty), or nil when the client has no
// data to give (see its status for why).
int http_client_read(lua_State *L);

#endif
