#include "lua/lua_test_support.h"

#include "lua/lua_userdata_header.h"

namespace {

// The header reads give what lua_getmetatable, lua_getfenv and lua_objlen
// give, for every kind of userdata the bindings make and after a script
// changed the metatable or the environment.
class UserdataHeader : public LuaTest {
protected:
	// Whether the header of global p_name reads as the API reads it.
	testing::AssertionResult reads_as_api(const char *p_name) {
		lua_getglobal(L, p_name);
		const void *block = lua_touserdata(L, -1);
		const void *metatable = lua_getmetatable(L, -1) ? lua_topointer(L, -1) : nullptr;
		lua_settop(L, 1);
		lua_getfenv(L, 1);
		const void *environment = lua_topointer(L, -1);
		lua_settop(L, 0);
		if (LuaUserdataHeader::metatable(block) != metatable)
			return testing::AssertionFailure() << p_name << ": metatable read otherwise";
		if (LuaUserdataHeader::environment(block) != environment)
			return testing::AssertionFailure() << p_name << ": environment read otherwise";
		lua_getglobal(L, p_name);
		const size_t length = lua_objlen(L, -1);
		lua_settop(L, 0);
		if (LuaUserdataHeader::length(block) != length)
			return testing::AssertionFailure() << p_name << ": length read otherwise";
		return testing::AssertionSuccess();
	}
};

TEST_F(UserdataHeader, ReadsWhatTheApiReads) {
	ASSERT_TRUE(LuaUserdataHeader::in_use()); // Debian's Lua 5.1 has the layout
	ASSERT_EQ(run("list = List_int_() list:push_back(4) element = list:begin() " // a handle, with its list's box table as peer
				  "object = LuaTestValue:new_local(1, 2) copy = Vector3(1, 2, 3) + Vector3(1, 1, 1) "
				  "engine_object = GlobalVars:new_local() "
				  "with_peer = LuaTestValue:new_local(3, 4) tolua.setpeer(with_peer, { a = 1 }) "
				  "proxy = newproxy(true) bare = newproxy(false) "
				  "moved = LuaTestValue:new_local(5, 6) debug.setmetatable(moved, getmetatable(list)) "
				  "debug.setfenv(moved, {}) debug.setmetatable(moved, getmetatable(copy))"),
			"");
	for (const char *name : { "list", "element", "object", "copy", "engine_object", "with_peer", "proxy", "bare", "moved" })
		EXPECT_TRUE(reads_as_api(name));
	EXPECT_EQ(run("debug.setmetatable(moved, getmetatable(object))"), ""); // its collector again
	EXPECT_TRUE(reads_as_api("moved"));
}

// Only a full userdata of the metatable asked for gives its block; a null
// metatable (a missing upvalue) matches nothing, also a userdata with none.
TEST_F(UserdataHeader, GivesTheBlockOnlyForItsMetatable) {
	ASSERT_EQ(run("object = LuaTestValue:new_local(1, 2) other = Lua__LuaTestProbe:new_local() bare = newproxy(false)"), "");
	lua_getglobal(L, "object");
	lua_getglobal(L, "other");
	lua_getglobal(L, "bare");
	lua_pushlightuserdata(L, lua_touserdata(L, 1));
	lua_getmetatable(L, 1);
	const void *object_class = lua_topointer(L, -1);
	EXPECT_EQ(LuaUserdataHeader::block_with_metatable(L, 1, object_class), lua_touserdata(L, 1));
	EXPECT_EQ(LuaUserdataHeader::block_with_metatable(L, 2, object_class), nullptr);
	EXPECT_EQ(LuaUserdataHeader::block_with_metatable(L, 3, nullptr), nullptr);
	EXPECT_EQ(LuaUserdataHeader::block_with_metatable(L, 4, object_class), nullptr); // a light userdata has no header
	EXPECT_EQ(LuaUserdataHeader::block_with_metatable(L, 5, object_class), nullptr); // the table itself
}

// A C closure whose frame reads are compared with the API's: the count
// and the top, every argument (read with its bounds and within the count)
// and one past the last, every upvalue and one past the last.
// Answers the first place they differ, or "same".
int frame_reads_as_api(lua_State *L) {
	auto read = [L](int p_index, int p_type) { return lua_type(L, p_index) == p_type ? lua_touserdata(L, p_index) : nullptr; };
	const int arguments = lua_gettop(L);
	if (LuaUserdataHeader::argument_count(L) != arguments || LuaUserdataHeader::top_type(L) != (arguments ? lua_type(L, -1) : LUA_TNONE)) {
		lua_pushliteral(L, "count or top");
		return 1;
	}
	for (int i = 1; i <= arguments; i++)
		if (LuaUserdataHeader::counted_argument_type(L, i) != lua_type(L, i) || LuaUserdataHeader::counted_argument_block(L, i) != read(i, LUA_TUSERDATA)) {
			lua_pushfstring(L, "counted argument %d", i);
			return 1;
		}
	for (int i = 1; i <= lua_gettop(L) + 1; i++)
		if (LuaUserdataHeader::argument_type(L, i) != lua_type(L, i) ||
				LuaUserdataHeader::argument_block(L, i) != read(i, LUA_TUSERDATA) ||
				(lua_type(L, i) == LUA_TNUMBER && LuaUserdataHeader::argument_number(L, i) != lua_tonumber(L, i)) ||
				(lua_type(L, i) == LUA_TSTRING && LuaUserdataHeader::argument_text(L, i) != lua_tostring(L, i))) {
			lua_pushfstring(L, "argument %d", i);
			return 1;
		}
	const int upvalue_count = 4;
	const void *upvalues = LuaUserdataHeader::closure_upvalues(L, upvalue_count);
	if (!upvalues || LuaUserdataHeader::closure_upvalues(L, upvalue_count + 1)) {
		lua_pushliteral(L, "upvalue count");
		return 1;
	}
	for (int i = 1; i <= upvalue_count + 1; i++) {
		const void *pointer = read(lua_upvalueindex(i), LUA_TLIGHTUSERDATA);
		const void *block = read(lua_upvalueindex(i), LUA_TUSERDATA);
		bool walked_apart = LuaUserdataHeader::upvalue_pointer(L, i) != pointer || LuaUserdataHeader::upvalue_block(L, i) != block ||
				(i <= upvalue_count && LuaUserdataHeader::own_upvalue_block(L, i) != block);
		bool read_together = i > upvalue_count ||
				(LuaUserdataHeader::pointer_at(upvalues, i) == pointer && LuaUserdataHeader::block_at(upvalues, i) == block);
		if (walked_apart || !read_together) {
			lua_pushfstring(L, "upvalue %d", i);
			return 1;
		}
	}
	lua_pushliteral(L, "same");
	return 1;
}

// The reads of a running call's frame give what the API gives for every
// kind of argument and upvalue, in a call from a coroutine (a thread of its
// own) and in a nested call; with no function running there is no upvalue.
TEST_F(UserdataHeader, FrameReadsWhatTheApiReads) {
	ASSERT_TRUE(LuaUserdataHeader::in_use());
	EXPECT_EQ(LuaUserdataHeader::upvalue_pointer(L, 1), nullptr);
	EXPECT_EQ(LuaUserdataHeader::upvalue_block(L, 1), nullptr);
	int marker;
	lua_pushlightuserdata(L, &marker);
	lua_newuserdata(L, 4);
	lua_pushnil(L);
	lua_newtable(L);
	lua_pushcclosure(L, frame_reads_as_api, 4);
	lua_setglobal(L, "probe");
	const char *const argument_lists[] = {
		"",
		"nil",
		"1, 'a', true, false, -0.25, 1e300, 2^53 + 2",
		"'', 'a longer text past one word', 'x' .. 7, 'embedded\\0zero'",
		"newproxy(false), LuaTestValue:new_local(1, 2), {}, Vector3(1, 2, 3)",
		"print, coroutine.create(function() end), nil, 4",
		"unpack({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 })",
	};
	for (const char *arguments : argument_lists) {
		const std::string list = arguments;
		EXPECT_EQ(eval("probe(" + list + ")"), "same") << list;
		EXPECT_EQ(eval("select(2, coroutine.resume(coroutine.create(function() return probe(" + list + ") end)))"), "same") << list;
		EXPECT_EQ(eval("select(2, pcall(probe" + (list.empty() ? "" : ", " + list) + "))"), "same") << list;
	}
}

} // namespace
