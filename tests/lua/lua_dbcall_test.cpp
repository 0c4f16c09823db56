#include "lua/lua_test_support.h"

#include <functional>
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

// What the handler global holds at a call is the handler, whatever it held
// at an earlier call: each change below follows a failure handled by the
// first handler, and Lua's own rules for the global as handler apply.
TEST_F(LuaDbcall, TheHandlerGlobalIsReadAtEachError) {
	struct {
		const char *change;
		int status;
		const char *error_value; // nullptr for nil
		const char *handled;
	} cases[] = {
		{ "print_traceback = function(m) handled = 'new ' .. m end", LUA_ERRRUN, nullptr, "new test:1: boom 3" },
		{ "print_traceback = nil", LUA_ERRRUN, "test:1: boom 3", "nil" },
		{ "print_traceback = function(m) return 'kept ' .. m end", LUA_ERRRUN, "kept test:1: boom 3", "nil" },
		{ "print_traceback = function() error('again') end", LUA_ERRERR, "error in error handling", "nil" },
		{ "print_traceback = 42", LUA_ERRERR, "error in error handling", "nil" },
		{ "print_traceback = setmetatable({}, { __call = function() handled = 'called' end })",
				LUA_ERRERR, "error in error handling", "nil" },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.change);
		ASSERT_EQ(run("print_traceback = function(message) handled = message end"), "");
		push_call("fails", 1);
		ASSERT_EQ(lua_dbcall(L, 2, 1), LUA_ERRRUN);
		ASSERT_EQ(eval("handled"), "test:1: boom 1");
		lua_settop(L, top);

		ASSERT_EQ(run(std::string("handled = nil ") + c.change), "");
		push_call("fails", 3);
		EXPECT_EQ(lua_dbcall(L, 2, 1), c.status);
		ASSERT_EQ(lua_gettop(L), top + 2);
		if (c.error_value)
			EXPECT_STREQ(lua_tostring(L, -1), c.error_value);
		else
			EXPECT_TRUE(lua_isnil(L, -1));
		EXPECT_EQ(eval("handled"), c.handled);
		lua_settop(L, top);
	}
}

// The handler kept between calls follows every way the global can change
// after a first call: by a script, through the debug library, from C, and by
// giving the state another globals table. The handlers write no global (they
// answer the error value), so only the change itself touches the globals.
TEST_F(LuaDbcall, EveryRouteToTheHandlerGlobalIsHeardAtTheNextCall) {
	const char *const new_handler = "function(m) return 'new ' .. m end";
	auto push_new_handler = [&](lua_State *p_state) {
		ASSERT_EQ(lua_test_run(p_state, std::string("return ") + new_handler), "");
	};
	// A new globals table that holds the new handler and reads the rest
	// from the old one.
	auto push_new_globals = [&](lua_State *p_state) {
		lua_createtable(p_state, 0, 1);
		push_new_handler(p_state);
		lua_setfield(p_state, -2, "print_traceback");
		lua_createtable(p_state, 0, 1);
		lua_pushvalue(p_state, LUA_GLOBALSINDEX);
		lua_setfield(p_state, -2, "__index");
		lua_setmetatable(p_state, -2);
	};
	struct Case {
		const char *route;
		std::string script; // run, or else from_c called
		std::function<void(lua_State *)> from_c;
		const char *error_value; // what the call leaves
	};
	const std::string assign = std::string("print_traceback = ") + new_handler;
	const char *const handled = "new test:1: boom 3";
	const char *const unhandled = "test:1: boom 3";
	for (const Case &c : {
				 Case{ "assignment", assign, nullptr, handled },
				 Case{ "assignment in a function", "local function set() " + assign + " end set()", nullptr, handled },
				 Case{ "rawset", std::string("rawset(_G, 'print_traceback', ") + new_handler + ")", nullptr, handled },
				 Case{ "removal", "print_traceback = nil", nullptr, unhandled },
				 Case{ "removal by rawset", "rawset(_G, 'print_traceback', nil)", nullptr, unhandled },
				 Case{ "setfenv(0) to new globals",
						 std::string("setfenv(0, setmetatable({ print_traceback = ") + new_handler + " }, { __index = _G }))", nullptr, handled },
				 Case{ "the debug library: the table through a function's environment",
						 std::string("debug.getfenv(print).print_traceback = ") + new_handler, nullptr, handled },
				 Case{ "the debug library: removed, then found through __index",
						 std::string("print_traceback = nil debug.setmetatable(_G, { __index = { print_traceback = ") + new_handler + " } })",
						 nullptr, handled },
				 Case{ "lua_setglobal", "", [&](lua_State *p_state) {
							  push_new_handler(p_state);
							  lua_setglobal(p_state, "print_traceback");
						  },
						 handled },
				 Case{ "lua_rawset on the globals", "", [&](lua_State *p_state) {
							  lua_pushliteral(p_state, "print_traceback");
							  push_new_handler(p_state);
							  lua_rawset(p_state, LUA_GLOBALSINDEX);
						  },
						 handled },
				 Case{ "removal by lua_setfield", "", [](lua_State *p_state) {
							  lua_pushnil(p_state);
							  lua_setfield(p_state, LUA_GLOBALSINDEX, "print_traceback");
						  },
						 unhandled },
				 Case{ "lua_replace of the globals", "", [&](lua_State *p_state) {
							  push_new_globals(p_state);
							  lua_replace(p_state, LUA_GLOBALSINDEX);
						  },
						 handled },
				 Case{ "lua_setfenv of the thread", "", [&](lua_State *p_state) {
							  lua_pushthread(p_state);
							  push_new_globals(p_state);
							  lua_setfenv(p_state, -2);
							  lua_pop(p_state, 1);
						  },
						 handled },
		 }) {
		SCOPED_TRACE(c.route);
		lua_settop(L, 0);
		lua_close(L);
		L = open_test_lua_state();
		ASSERT_EQ(run("print_traceback = function(m) return 'first ' .. m end "
					  "function fails(x) error('boom ' .. x) end"),
				"");
		top = lua_gettop(L);
		for (int call = 0; call < 2; call++) { // the second answers from what the first kept
			push_call("fails", 1);
			ASSERT_EQ(lua_dbcall(L, 2, 1), LUA_ERRRUN);
			ASSERT_STREQ(lua_tostring(L, -1), "first test:1: boom 1");
			lua_settop(L, top);
		}

		if (c.from_c)
			c.from_c(L);
		else
			ASSERT_EQ(run(c.script), "");
		for (int call = 0; call < 2; call++) { // as read again, then as kept
			push_call("fails", 3);
			EXPECT_EQ(lua_dbcall(L, 2, 1), LUA_ERRRUN);
			ASSERT_EQ(lua_gettop(L), top + 2);
			EXPECT_STREQ(lua_tostring(L, -1), c.error_value);
			lua_settop(L, top);
		}
	}
}

// A state opened where a closed one was (the allocator hands the same
// memory back) reads its own handler, never what the closed one kept; the
// closed one's handler is still kept when it closes (its handler writes no
// global), so a sanitizer sees any read of its freed mark.
TEST_F(LuaDbcall, AStateOpenedAfterAnotherClosedReadsItsOwnHandler) {
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		lua_State *state = open_test_lua_state();
		std::string tag = "round " + std::to_string(round);
		ASSERT_EQ(lua_test_run(state, "print_traceback = function(m) return '" + tag + " ' .. m end "
									  "function fails() error('there', 0) end"),
				"");
		for (int call = 0; call < 2; call++) {
			lua_getglobal(state, "fails");
			EXPECT_EQ(lua_dbcall(state, 0, 0), LUA_ERRRUN);
			EXPECT_EQ(std::string(lua_tostring(state, -1)), tag + " there");
			lua_settop(state, 0);
		}
		lua_close(state);
	}
}

// An error raised at any depth reaches the handler with the message and the
// very frames the global sees when Lua calls it as the handler directly.
TEST_F(LuaDbcall, TracebacksMatchTheGlobalAsHandlerAtEveryDepth) {
	ASSERT_EQ(run("print_traceback = function(message) traced = debug.traceback(message) end "
				  "function nest(depth) if depth == 0 then error('deep') end nest(depth - 1) end"),
			"");
	for (int depth : { 0, 1, 4, 9 }) {
		SCOPED_TRACE(depth);
		lua_getglobal(L, "print_traceback");
		lua_getglobal(L, "nest");
		lua_pushnumber(L, depth);
		ASSERT_EQ(lua_pcall(L, 1, 0, top + 1), LUA_ERRRUN);
		std::string direct = eval("traced");
		lua_settop(L, top);

		lua_getglobal(L, "nest");
		lua_pushnumber(L, depth);
		ASSERT_EQ(lua_dbcall(L, 1, 0), LUA_ERRRUN);
		std::string through_engine = eval("traced");
		lua_settop(L, top);

		EXPECT_EQ(through_engine, direct);
		EXPECT_EQ(direct.rfind("test:1: deep\nstack traceback:\n", 0), 0u) << direct;
	}
}

// Each state keeps its own handler and reads its own globals; registry slots
// that references answer for nil (LUA_REFNIL, LUA_NOREF) stay nil.
TEST_F(LuaDbcall, EachStateHasItsOwnHandler) {
	lua_State *other = open_test_lua_state();
	ASSERT_EQ(lua_test_run(other, "print_traceback = function(m) handled = 'other ' .. m end "
								  "function fails() error('there', 0) end"),
			"");
	for (int round = 0; round < 2; round++) {
		push_call("fails", round);
		EXPECT_EQ(lua_dbcall(L, 2, 0), LUA_ERRRUN);
		lua_settop(L, top);
		lua_getglobal(other, "fails");
		EXPECT_EQ(lua_dbcall(other, 0, 0), LUA_ERRRUN);
		lua_settop(other, 0);
		EXPECT_EQ(eval("handled"), "test:1: boom " + std::to_string(round));
		EXPECT_EQ(lua_test_eval(other, "handled"), "other there");
	}
	for (lua_State *state : { L, other }) {
		lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_REFNIL);
		lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_NOREF);
		EXPECT_TRUE(lua_isnil(state, -1) && lua_isnil(state, -2));
		lua_pop(state, 2);
	}
	lua_close(other);
}

} // namespace
