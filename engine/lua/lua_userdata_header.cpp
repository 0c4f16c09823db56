// Reads of Lua's userdata header, checked against the linked library.
#include "lua/lua_userdata_header.h"

bool LuaUserdataHeader::probed = false;
bool LuaUserdataHeader::layout_matches = false;

// With tables at p_metatable and p_environment: gives them to the userdata
// at p_userdata and reads them, and its length, back from the header.
bool LuaUserdataHeader::reads_back(lua_State *L, int p_userdata, int p_metatable, int p_environment) {
	lua_pushvalue(L, p_metatable);
	lua_setmetatable(L, p_userdata);
	lua_pushvalue(L, p_environment);
	lua_setfenv(L, p_userdata);
	const void *block = lua_touserdata(L, p_userdata);
	return metatable(block) == lua_topointer(L, p_metatable) && environment(block) == lua_topointer(L, p_environment) &&
			length(block) == lua_objlen(L, p_userdata);
}

void LuaUserdataHeader::open(lua_State *L) {
	if (probed)
		return;
	probed = true;
	const int top = lua_gettop(L);
	lua_newuserdata(L, 13); // a length no word size or padding gives by chance
	const int userdata = top + 1;
	for (int i = 0; i < 4; i++)
		lua_newtable(L);
	bool matches = reads_back(L, userdata, top + 2, top + 3) && reads_back(L, userdata, top + 4, top + 5);
	lua_pushnil(L);
	lua_setmetatable(L, userdata);
	layout_matches = matches && metatable(lua_touserdata(L, userdata)) == nullptr;
	lua_settop(L, top);
}
