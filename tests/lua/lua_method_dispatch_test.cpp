#include "lua/lua_test_support.h"

#include <vector>

namespace {

// Method calls and lookups on bound objects give tolua's results whichever
// way they are answered: the closure's own metatables, its cache of other
// accepted ones, or tolua's checks.
struct Case {
	const char *code;
	const char *expected; // eval's text of the result
};

class MethodDispatch : public LuaTest {
protected:
	void expect_cases(const std::vector<Case> &p_cases) {
		for (const Case &c : p_cases)
			EXPECT_EQ(eval(c.code), c.expected) << c.code;
	}

	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run("v = LuaTestValue:new_local(1, 2) "
					  "v2 = LuaTestValue:new_local(3, 4) cv = tolua.cast(v2, 'const LuaTestValue') "
					  "p = Lua__LuaTestProbeChild:new_local() "
					  "p2 = Lua__LuaTestProbeChild:new_local() cp = tolua.cast(p2, 'const Lua__LuaTestProbeChild')"),
				"");
	}
};


// Each case runs twice: the second call meets what the first one cached.
TEST_F(MethodDispatch, SelfChecksAcceptWhatToluaAccepts) {
	const std::vector<Case> cases = {
		{ "v:get_a()", "1" },
		{ "cv:get_a()", "3" },
		{ "cv:sum()", "7" }, // tolua lets a const object call any method
		// A derived object, const or not, reaches its bases' methods.
		{ "p:count(2)", "3" },
		{ "p:describe('d')", "engine d" },
		{ "cp:describe('c')", "engine c" },
		{ "cp:count(2)", "3" },
		// Another class's object, a table, nil: tolua's verdicts.
		{ "LuaTestValue.get_a(p)",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'Lua__LuaTestProbeChild'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestProbe.count(v, 1)",
				"error: test:1: error in function 'count'.\n     argument #1 is 'LuaTestValue'; 'LuaTestProbe' expected.\n" },
		{ "LuaTestValue.get_a(setmetatable({}, LuaTestValue))",
				"error: test:1: error in function 'get_a'.\n     argument #1 is 'table'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestValue.sum(nil)", "error: test:1: invalid 'self' in function 'sum'" },
	};
	expect_cases(cases);
	expect_cases(cases);
}

TEST_F(MethodDispatch, LookupsFindWhatToluaFinds) {
	ASSERT_EQ(run("tolua.setpeer(v, { get_a = function() return 'peer' end, extra = 7 })"), "");
	const std::vector<Case> cases = {
		{ "v:get_a()", "peer" }, // the peer first
		{ "v.extra", "7" },
		{ "v.sum == LuaTestValue.sum", "true" },
		{ "v.x", "0" }, // a bound variable
		{ "v.slots[1]", "0" }, // an array variable
		{ "v.nothing", "nil" },
		{ "v['1']", "nil" }, // read as an element index
		{ "p.count == LuaTestProbe.count", "true" }, // inherited
		{ "cp.describe == LuaTestProbe.describe", "true" },
		{ "v.__index == getmetatable(v).__index", "true" },
		// Called by hand on an object of another class, or on no object.
		{ "getmetatable(v).__index(p, 'count') == LuaTestProbe.count", "true" },
		{ "getmetatable(v).__index(5, 'x')", "error: test:1: invalid 'self' in function '__index'" },
		{ "getmetatable(v).__index(v)",
				"error: test:1: error in function '__index'.\n     argument #2 is '[no object]'; 'value' expected.\n" },
		{ "getmetatable(v).__index(v, nil)",
				"error: test:1: error in function '__index'.\n     argument #2 is 'nil'; 'value' expected.\n" },
	};
	expect_cases(cases);
}

} // namespace
