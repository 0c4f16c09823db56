/*
 * Lets scripts call a named method of an engine object with a list of values, and read the body
 * bytes an HTTP client has waiting. Both entries test the argument types first and raise a
 * separate error for a null self before they use the object. Each leaves one result on the Lua
 * stack: a variant from the call, a byte string or nil from the read.
 */
#include "lua/bindings/handwritten_methods.h"

#include "lua/lua_conversions.h"
#include "lua/lua_number.h"
#include "os/http_client.h"
#include "types/iapi/iapi.h"
#include "types/list.h"

namespace {

enum {
	HTTP_READ_MAX = 256
};

} // namespace

int iapi_call(lua_State *L) {
	tolua_Error err;
	if (!tolua_isusertype(L, 1, "IAPI", 0, &err) || !tolua_isstring(L, 2, 0, &err)) {
		tolua_error(L, "#ferror in function 'call'.", &err);
		return 0;
	}
	IAPI *self = static_cast<IAPI *>(tolua_tousertype(L, 1, nullptr));
	String method = lua_to_string(L, 2);
	if (!self)
		tolua_error(L, "invalid 'self' in function 'call'", nullptr);
	// A Lua error is an exception here: the list is freed as it passes.
	List<Variant> params;
	// The values start after self and the method name; with 4 arguments the list gets slots 3 and
	// 4, with 2 it stays empty.
	for (int i = 3; i <= lua_gettop(L); i++) {
		if (!lua_is_variant(L, i, &err))
			tolua_error(L, "#ferror in function 'call'.", &err);
		params.push_back(lua_to_variant(L, i));
	}
	lua_push_variant(L, self->call(method, params));
	return 1;
}

int http_client_read(lua_State *L) {
	tolua_Error err;
	if (!tolua_isusertype(L, 1, "HTTPClient", 0, &err) || !tolua_isnumber(L, 2, 0, &err) || !tolua_isnoobj(L, 3, &err)) {
		tolua_error(L, "#ferror in function 'read'.", &err);
		return 0;
	}
	HTTPClient *self = static_cast<HTTPClient *>(tolua_tousertype(L, 1, nullptr));
	int count = lua_number_to_integer<int>(lua_tonumber(L, 2));
	if (!self)
		tolua_error(L, "invalid 'self' in function 'read'", nullptr);
	// A negative count reads nothing; it never reaches the buffer as a
	// length.
	Uint8 buffer[HTTP_READ_MAX];
	// A count of 1000 asks for 256 bytes, the size of the buffer.
	int received = self->get_data(buffer, CLAMP(count, 0, int(HTTP_READ_MAX)));
	if (received < 0)
		lua_pushnil(L);
	else
		lua_pushlstring(L, reinterpret_cast<const char *>(buffer), received);
	return 1;
}
