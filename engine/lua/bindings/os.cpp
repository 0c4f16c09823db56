// Hand-written entries of the os package.
#include "lua/bindings/os.h"

#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "os/http_client.h"

namespace {

enum {
	HTTP_READ_MAX = 256
};

} // namespace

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
	if (received < 0)
		lua_pushnil(L);
	else
		lua_pushlstring(L, reinterpret_cast<const char *>(buffer), received);
	return 1;
}
