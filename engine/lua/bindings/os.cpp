// Hand-written entries of the os package.
#include "lua/bindings/os.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "lua/lua_values.h"
#include "os/file_access.h"
#include "os/http_client.h"
#include "os/keyboard.h"
#include "os/tcp_client.h"

#include <cstring>

namespace {

enum {
	// Sizes the stack buffer of http_client_read, so a script gets a longer body by calling again.
	HTTP_READ_MAX = 256
};

// The count a one-byte buffer can serve: 0 or 1.
int one_byte_count(lua_State *L, int p_index) {
	// The number becomes an int first and is clamped after: 5 gives 1, -3 gives 0.
	return CLAMP(lua_number_to_integer<int>(lua_tonumber(L, p_index)), 0, 1);
}

// Keeps only the low 8 bits, so 300 arrives as 44.
Uint8 byte_argument(lua_State *L, int p_index) {
	return lua_number_to_integer<Uint8>(lua_tonumber(L, p_index));
}

// self, byte, count and nothing more: the checks of the byte-pointer entries.
void check_byte_call(lua_State *L, const char *p_type, const char *p_function) {
	tolua_Error err;
	// The chain stops at the first failed test, so err describes that argument when
	// check_arguments reports it.
	check_arguments(L, tolua_isusertype(L, 1, p_type, 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			p_function, &err);
}

// As check_byte_call, with an optional boolean block flag in slot 4.
void check_blocking_byte_call(lua_State *L, const char *p_function) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "TCP_Client", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isboolean(L, 4, 1, &err) && tolua_isnoobj(L, 5, &err),
			p_function, &err);
}

bool block_argument(lua_State *L) {
	// Only a missing flag means true. An explicit nil passes the boolean check but fills slot 4,
	// and lua_toboolean then makes it false.
	return lua_gettop(L) < 4 || lua_toboolean(L, 4);
}

int push_result_and_byte(lua_State *L, int p_result, Uint8 p_byte) {
	lua_pushnumber(L, p_result);
	lua_pushnumber(L, p_byte);
	return 2;
}

// The shared body of the two FileAccess byte entries. The buffer starts with the script's byte, so
// a count of 0 hands that same byte back; after a read it holds what the engine put there.
int file_access_byte_call(lua_State *L, const char *p_function, void (*p_transfer)(FileAccess *, Uint8 *, int)) {
	check_byte_call(L, "FileAccess", p_function);
	FileAccess *self = check_self<FileAccess>(L, p_function);
	Uint8 byte = byte_argument(L, 2);
	p_transfer(self, &byte, one_byte_count(L, 3));
	lua_pushnumber(L, byte);
	return 1;
}

} // namespace

int file_access_get_buffer(lua_State *L) {
	return file_access_byte_call(L, "get_buffer", [](FileAccess *p_file, Uint8 *p_byte, int p_count) { p_file->get_buffer(p_byte, p_count); });
}

int file_access_store_buffer(lua_State *L) {
	return file_access_byte_call(L, "store_buffer", [](FileAccess *p_file, Uint8 *p_byte, int p_count) { p_file->store_buffer(p_byte, p_count); });
}

int file_access_base_get_buffer(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Lua__FileAccess", 0, &err) && tolua_isstring(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"FileAccess__get_buffer", &err);
	FileAccess *self = check_self<FileAccess>(L, "FileAccess__get_buffer");
	// A length of 0 or less skips the loop and yields an empty string.
	int remaining = lua_number_to_integer<int>(lua_tonumber(L, 3));
	// Read in pieces into Lua's own buffer: the length is the script's, so
	// nothing of its size is allocated up front.
	luaL_Buffer bytes;
	luaL_buffinit(L, &bytes);
	while (remaining > 0) {
		// luaL_prepbuffer gives room for exactly LUAL_BUFFERSIZE bytes, so no piece may be larger.
		// A length of two and a half buffers takes three passes: two full ones and a half.
		int piece = MIN(remaining, int(LUAL_BUFFERSIZE));
		Uint8 *dst = reinterpret_cast<Uint8 *>(luaL_prepbuffer(&bytes));
		self->FileAccess::get_buffer(dst, piece); // the base implementation, past any Lua override
		luaL_addsize(&bytes, piece);
		remaining -= piece;
	}
	luaL_pushresult(&bytes);
	return 1;
}

int file_access_base_store_buffer(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "Lua__FileAccess", 0, &err) && tolua_isstring(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"FileAccess__store_buffer", &err);
	FileAccess *self = check_self<FileAccess>(L, "FileAccess__store_buffer");
	size_t available = 0;
	// Nil leaves available at 0 and src null, so nothing is stored. The string check also lets a
	// number through, which lua_tolstring turns into its text.
	const char *src = lua_isnil(L, 2) ? nullptr : lua_tolstring(L, 2, &available);
	// The string's size is cut to INT_MAX before the cast, since a larger one could turn negative
	// as an int. For "abc", a length of 10 stores 3 bytes and -1 stores none.
	int length = CLAMP(lua_number_to_integer<int>(lua_tonumber(L, 3)), 0, int(MIN(available, size_t(INT_MAX))));
	if (src)
		self->FileAccess::store_buffer(reinterpret_cast<const Uint8 *>(src), length);
	return 0;
}

int http_client_read(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "HTTPClient", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnoobj(L, 3, &err),
			"read", &err);
	HTTPClient *self = check_self<HTTPClient>(L, "read");
	int count = lua_number_to_integer<int>(lua_tonumber(L, 2));
	// A negative count reads nothing; it never reaches the buffer as a
	// length.
	Uint8 buffer[HTTP_READ_MAX];
	int received = self->get_data(buffer, CLAMP(count, 0, int(HTTP_READ_MAX)));
	// Only a negative result becomes nil; 0 becomes an empty string, so a script can tell the two
	// apart.
	if (received < 0)
		lua_pushnil(L);
	else
		lua_pushlstring(L, reinterpret_cast<const char *>(buffer), received);
	return 1;
}

int http_client_get_data(lua_State *L) {
	check_byte_call(L, "HTTPClient", "get_data");
	HTTPClient *self = check_self<HTTPClient>(L, "get_data");
	Uint8 byte = byte_argument(L, 2);
	int result = self->get_data(&byte, one_byte_count(L, 3));
	return push_result_and_byte(L, result, byte);
}

int tcp_client_send_data(lua_State *L) {
	check_blocking_byte_call(L, "send_data");
	TCP_Client *self = check_self<TCP_Client>(L, "send_data");
	Uint8 byte = byte_argument(L, 2);
	// The client sees a copy of the script's byte, so for a send the second result is normally the
	// byte that went in.
	int result = self->send_data(&byte, one_byte_count(L, 3), block_argument(L));
	return push_result_and_byte(L, result, byte);
}

int tcp_client_read(lua_State *L) {
	check_blocking_byte_call(L, "read");
	TCP_Client *self = check_self<TCP_Client>(L, "read");
	Uint8 byte = byte_argument(L, 2);
	int result = self->read(&byte, one_byte_count(L, 3), block_argument(L));
	return push_result_and_byte(L, result, byte);
}

String dir_access_override_get_next(lua_State *L, bool *r_is_dir) {
	// The script cannot write through a light userdata, so the address is only a token; the flag's
	// value comes back as the second result.
	if (r_is_dir)
		lua_pushlightuserdata(L, r_is_dir);
	else
		lua_pushnil(L);
	// The count of two arguments covers the instance and the flag address. Lua pads missing
	// results with nil, so both slots read below exist even when the method returns nothing.
	lua_call(L, 2, 2);
	String name = lua_to_string(L, -2);
	// A nil second result leaves the caller's flag as it was, rather than clearing it.
	if (r_is_dir && !lua_isnil(L, -1))
		*r_is_dir = lua_toboolean(L, -1);
	lua_pop(L, 2);
	return name;
}

void file_access_override_get_buffer(lua_State *L, Uint8 *p_dst, int p_length) {
	lua_pushnumber(L, p_length);
	lua_call(L, 2, 1);
	size_t given = 0;
	// lua_type is stricter than lua_isstring: a returned number is not taken as text but counts as
	// no bytes.
	const char *bytes = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &given) : nullptr;
	if (p_length > 0) {
		// With a length of 8 and a 3-byte string, 3 bytes are copied and 5 zeroed; a longer string
		// is cut at 8. When nothing was given, bytes may be null, so memcpy is skipped.
		size_t copied = MIN(given, size_t(p_length));
		if (copied)
			memcpy(p_dst, bytes, copied);
		memset(p_dst + copied, 0, size_t(p_length) - copied);
	}
	lua_pop(L, 1);
}

void file_access_override_store_buffer(lua_State *L, const Uint8 *p_src, int p_length) {
	// A null source or a negative length gives the script an empty string, while the length
	// argument that follows is passed on unchanged.
	lua_pushlstring(L, reinterpret_cast<const char *>(p_src), p_src ? MAX(p_length, 0) : 0);
	lua_pushnumber(L, p_length);
	lua_call(L, 3, 0);
}

namespace {

void add_translated_code(KeycodeTranslator *p_translator, Uint32 p_code, int p_key) {
	// Tested before the index check, which would otherwise report KEY_MAX as out of range.
	if (p_key == KEY_MAX)
		return;
	ERR_FAIL_INDEX(p_key, KEY_MAX);
	// The engine call takes the key first and the code second, the reverse of the script's order.
	p_translator->add_code(p_key, int(p_code));
}

} // namespace

int keycode_translator_add_code(lua_State *L) {
	tolua_Error err;
	check_arguments(L, tolua_isusertype(L, 1, "KeycodeTranslator", 0, &err) && tolua_isnumber(L, 2, 0, &err) && tolua_isnumber(L, 3, 0, &err) && tolua_isnoobj(L, 4, &err),
			"add_code", &err);
	KeycodeTranslator *self = check_self<KeycodeTranslator>(L, "add_code");
	add_translated_code(self, lua_number_to_integer<Uint32>(lua_tonumber(L, 2)), lua_number_to_integer<int>(lua_tonumber(L, 3)));
	return 0;
}
