#include "lua/lua_test_support.h"

#include <string>

namespace {

class LuaDbcall : public LuaTest {
protected:
	int top = 0;

	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run("print_traceback = function(message) handled = message end "
					  "function fails(x) error('boom ' .. x) end "
					  "function returns(a, b) return a, b, 'extra' end"),
				"");
		lua_pushstring(L, "below");
		top = lua_gettop(L);
	}

	void push_call(const char *p_function, int p_argument) {
		lua_getglobal(L, p_function);
		lua_pushnumber(L, p_argument);
		lua_pushnumber(L, p_argument + 1);
	}
};

TEST_F(LuaDbcall, SuccessLeavesExactlyTheResults) {
	push_call("returns", 4);
	EXPECT_EQ(lua_dbcall(L, 2, 2), 0);
	ASSERT_EQ(lua_gettop(L), top + 2);
	EXPECT_EQ(lua_tonumber(L, -2), 4);
	EXPECT_EQ(lua_tonumber(L, -1), 5);
}

// The handler runs on the error; its slot and the error value (nil, as the
// handler returns nothing) stay for the caller.
TEST_F(LuaDbcall, FailureRunsTheHandler) {
	push_call("fails", 5);
	EXPECT_EQ(lua_dbcall(L, 2, 1), LUA_ERRRUN);
	EXPECT_EQ(eval("handled"), "test:1: boom 5");
	EXPECT_EQ(lua_gettop(L), top + 2);
	EXPECT_TRUE(lua_isfunction(L, top + 1));
	EXPECT_TRUE(lua_isnil(L, top + 2));
}

TEST_F(LuaDbcall, WithoutTheHandlerGlobalTheCallIsUnhandled) {
	ASSERT_EQ(run("print_traceback = nil"), "");
	push_call("fails", 1);
	EXPECT_EQ(lua_dbcall(L, 2, 1), LUA_ERRRUN);
	EXPECT_EQ(std::string(lua_tostring(L, -1)), "test:1: boom 1");
	lua_settop(L, top);

	push_call("returns", 1);
	EXPECT_EQ(lua_dbcall(L, 2, 1), 0);
	EXPECT_EQ(lua_gettop(L), top + 1);
	EXPECT_EQ(lua_tonumber(L, -1), 1);
	EXPECT_EQ(std::string(lua_tostring(L, top)), "below");
}

TEST_F(LuaDbcall, NamedHandler) {
	ASSERT_EQ(run("other_handler = function(message) other = message end"), "");
	push_call("fails", 2);
	EXPECT_EQ(lua_dbcall(L, 2, 0, "other_handler"), LUA_ERRRUN);
	EXPECT_EQ(eval("other"), "test:1: boom 2");
	EXPECT_EQ(eval("handled"), "nil");
}

} // namespace
