#ifndef BINDINGS_OS_H
#define BINDINGS_OS_H

#include <lua.hpp>

#include "types/string/ustring.h"
#include "types/typedefs.h"

// Hand-written entries of the os package (os.pkg).
//
// A byte pointer with a count crosses the script boundary as one byte: the
// entry keeps a one-byte buffer holding the byte argument's low 8 bits, hands
// the engine at most that one byte (a count of 0 or less moves nothing), and
// returns the operation's result followed by the buffer's byte.

// FileAccess get_buffer(self, byte, length) / store_buffer(self, byte,
// length): the buffer's byte after the call.
int file_access_get_buffer(lua_State *L);
int file_access_store_buffer(lua_State *L);

// Lua__FileAccess FileAccess__get_buffer(self, buffer, length): the bytes
// FileAccess's own get_buffer reads, as a new string; the buffer argument is
// never written (Lua strings are shared). FileAccess__store_buffer(self,
// bytes, length): FileAccess's own store_buffer of at most the string's
// length; nothing for nil.
int file_access_base_get_buffer(lua_State *L);
int file_access_base_store_buffer(lua_State *L);

// HTTPClient read(self, count): at most min(count, 256) body bytes that are
// available now, as a string (possibly empty), or nil when the client has no
// data to give (see its status for why).
int http_client_read(lua_State *L);
// HTTPClient get_data(self, byte, count): the count read and the byte.
int http_client_get_data(lua_State *L);

// TCP_Client send_data(self, byte, count, block = true) / read(self, byte,
// count, block = true): the operation's result and the byte.
int tcp_client_send_data(lua_State *L);
int tcp_client_read(lua_State *L);

// KeycodeTranslator add_code(self, code, key): records the platform code for
// the engine key. KEY_MAX (the count, not a key) is ignored; any other key
// outside the table is reported; neither writes anything.
int keycode_translator_add_code(lua_State *L);

// Overrides of the wrappers, called with the instance's Lua method and the
// instance on top of L's stack; each leaves the stack as it was before them.

// get_next(instance, flag address): the name, and a second result that,
// when not nil, sets the caller's is-directory flag.
String dir_access_override_get_next(lua_State *L, bool *r_is_dir);
// get_buffer(instance, length): a string whose bytes fill the destination
// (at most p_length; the rest is zeroed).
void file_access_override_get_buffer(lua_State *L, Uint8 *p_dst, int p_length);
// store_buffer(instance, bytes, length): the bytes as a string.
void file_access_override_store_buffer(lua_State *L, const Uint8 *p_src, int p_length);

#endif
