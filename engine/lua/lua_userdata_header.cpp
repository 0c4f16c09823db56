// Reads of Lua's userdata and call headers, checked against the linked library.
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

namespace {

// The pointer or block the API reads at p_index when its value is of
// p_type; null for any other value.
void *api_read(lua_State *L, int p_index, int p_type) {
	return lua_type(L, p_index) == p_type ? lua_touserdata(L, p_index) : nullptr;
}

// The C closure the frame check calls: a light userdata, a full userdata
// and a nil as upvalues. Answers whether its frame reads as the API reads
// it, the fourth upvalue and the argument past the last included, and its
// top as lua_type(L, -1) reads it.
int frame_probe(lua_State *L) {
	const int arguments = lua_gettop(L);
	bool matches = LuaUserdataHeader::argument_count(L) == arguments &&
			LuaUserdataHeader::top_type(L) == (arguments ? lua_type(L, -1) : LUA_TNONE);
	for (int i = 1; i <= 4; i++) {
		const int upvalue = lua_upvalueindex(i);
		matches = matches && LuaUserdataHeader::upvalue_pointer(L, i) == api_read(L, upvalue, LUA_TLIGHTUSERDATA) &&
				LuaUserdataHeader::upvalue_block(L, i) == api_read(L, upvalue, LUA_TUSERDATA) &&
				(i > 3 || LuaUserdataHeader::own_upvalue_block(L, i) == api_read(L, upvalue, LUA_TUSERDATA));
	}
	for (int i = 1; i <= arguments; i++)
		matches = matches && LuaUserdataHeader::counted_argument_type(L, i) == lua_type(L, i) &&
				LuaUserdataHeader::counted_argument_block(L, i) == api_read(L, i, LUA_TUSERDATA);
	for (int i = 1; i <= arguments + 1; i++)
		matches = matches && LuaUserdataHeader::argument_type(L, i) == lua_type(L, i) &&
				LuaUserdataHeader::argument_block(L, i) == api_read(L, i, LUA_TUSERDATA) &&
				(lua_type(L, i) != LUA_TNUMBER || LuaUserdataHeader::argument_number(L, i) == lua_tonumber(L, i)) &&
				(lua_type(L, i) != LUA_TSTRING || LuaUserdataHeader::argument_text(L, i) == lua_tostring(L, i));
	lua_pushboolean(L, matches);
	return 1;
}

} // namespace

// Calls the probe with a userdata and a number, a number and a userdata,
// a string, and no argument. The number has bits in both halves of its
// word.
bool LuaUserdataHeader::frames_read_back(lua_State *L) {
	lua_pushlightuserdata(L, &probed);
	lua_newuserdata(L, 13);
	lua_pushnil(L);
	lua_pushcclosure(L, frame_probe, 3);
	const int probe = lua_gettop(L);
	bool matches = true;
	for (bool userdata_first : { true, false }) {
		lua_pushvalue(L, probe);
		if (userdata_first)
			lua_newuserdata(L, 13);
		lua_pushnumber(L, -1234.5678);
		if (!userdata_first)
			lua_newuserdata(L, 13);
		lua_call(L, 2, 1);
		matches = matches && lua_toboolean(L, -1);
		lua_pop(L, 1);
	}
	lua_pushvalue(L, probe);
	lua_pushliteral(L, "probe");
	lua_call(L, 1, 1);
	matches = matches && lua_toboolean(L, -1);
	lua_pop(L, 1);
	lua_call(L, 0, 1);
	matches = matches && lua_toboolean(L, -1);
	lua_pop(L, 1);
	return matches;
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
	layout_matches = matches && metatable(lua_touserdata(L, userdata)) == nullptr && frames_read_back(L);
	lua_settop(L, top);
}
