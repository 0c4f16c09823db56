#include "lua/lua_test_support.h"

#include <string>

#include "lua/lua_function_arity.h"

namespace {

class FunctionArity : public LuaTest {
protected:
	// The count lua_visible_arguments gives for the value p_expression
	// evaluates to, out of p_offered.
	int visible(const std::string &p_expression, int p_offered) {
		EXPECT_EQ(run("return " + p_expression), "") << p_expression;
		int count = lua_visible_arguments(L, -1, p_offered);
		lua_settop(L, 0);
		return count;
	}
};

// The parameter count sits past the source name and the upvalue count in
// the dump: sources of every length, upvalues and locals around it, and the
// variable-count flag next to it.
TEST_F(FunctionArity, CountsTheParametersAFunctionDeclares) {
	const std::string long_chunk = "loadstring(string.rep(' ', 5000) .. 'return function(a) return a end')()";
	struct {
		std::string function;
		int offered;
		int expected;
	} cases[] = {
		{ "function() end", 2, 0 },
		{ "function(a) end", 2, 1 },
		{ "function(a, b) end", 2, 2 },
		{ "function(a, b, c) end", 2, 2 }, // never more than offered
		{ "function(a, b, c) end", 0, 0 },
		{ "function(...) end", 2, 2 }, // reads every argument
		{ "function(a, ...) end", 3, 3 },
		{ "function() local x, y, z = 1, 2, 3 return x + y + z end", 2, 0 },
		{ "(function() local u, v, w = 1, 2, 3 return function() return u + v + w end end)()", 2, 0 },
		{ "(function() local u, v, w = 1, 2, 3 return function(a) return u + v + w + a end end)()", 2, 1 },
		{ long_chunk, 2, 1 },
		{ "loadstring('return 1')", 2, 2 }, // a chunk takes a variable count
		{ "print", 2, 2 }, // a C function reads what it likes
		{ "coroutine.wrap(function() end)", 2, 2 },
		{ "nil", 2, 2 },
		{ "{}", 1, 1 },
	};
	for (auto &c : cases)
		EXPECT_EQ(visible(c.function, c.offered), c.expected) << c.function << " of " << c.offered;
}

// The function is read where it is, by any index, and left as it was.
TEST_F(FunctionArity, LeavesTheStackAsItWas) {
	ASSERT_EQ(run("return function(a) end, 'after'"), "");
	EXPECT_EQ(lua_visible_arguments(L, -2, 2), 1);
	EXPECT_EQ(lua_visible_arguments(L, 1, 2), 1);
	ASSERT_EQ(lua_gettop(L), 2);
	EXPECT_EQ(lua_type(L, 1), LUA_TFUNCTION);
	EXPECT_STREQ(lua_tostring(L, 2), "after");
}

} // namespace
