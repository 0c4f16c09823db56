#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "lua/lua_object_boxes.h"
#include "types/counting_static_pool.h"

#include <vector>

namespace {

class BindingConventions : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run("v = LuaTestValue:new_local(1, 2)"), "");
	}
};

struct Case {
	const char *code;
	const char *expected; // the error message, or "" when the code must run
};

// Each binding failure raises one exact message: the chunk's position, the
// member's Lua name and the argument record of the failing check.
TEST_F(BindingConventions, CheckFailuresRaiseTheirMessages) {
	const std::vector<Case> cases = {
		// A constructor called with a dot has no class table at index 1.
		{ "LuaTestValue.new(1, 2)",
				"test:1: error in function 'new'.\n     argument #1 is 'number'; 'LuaTestValue' expected.\n" },
		{ "v:sum(5)", "test:1: error in function 'sum'.\n     argument #2 is 'number'; '[no object]' expected.\n" },
		{ "LuaTestValue.sum(nil)", "test:1: invalid 'self' in function 'sum'" },
		{ "LuaTestValue.get_a(5)",
				"test:1: error in function 'get_a'.\n     argument #1 is 'number'; 'const LuaTestValue' expected.\n" },
		// No overload takes a table: the first registered one reports.
		{ "v:set({})", "test:1: error in function 'set'.\n     argument #2 is 'table'; 'number' expected.\n" },
		{ "v:copy_from(nil)", "test:1: error in function 'copy_from'.\n     argument #2 is 'nil'; 'value' expected.\n" },
		{ "v:copy_from(5)",
				"test:1: error in function 'copy_from'.\n     argument #2 is 'number'; 'const LuaTestValue' expected.\n" },
		{ "v:negate(0)", "test:1: error in function 'negate'.\n     argument #2 is 'number'; 'boolean' expected.\n" },
		{ "LuaTestValue.twice(4)",
				"test:1: error in function 'twice'.\n     argument #1 is 'number'; 'LuaTestValue' expected.\n" },
		{ "return v + 5", "error in function '.add'.\n     argument #2 is 'number'; 'const LuaTestValue' expected.\n" },
		{ "LuaTestValue['.add'](nil, v)", "test:1: invalid 'self' in function 'operator+'" },
		{ "return v.slots[3]", "test:1: array indexing out of range." },
		{ "return v.slots[-1]", "test:1: array indexing out of range." },
		{ "return v.slots['a']", "test:1: invalid type in array indexing.\n     value is 'string'; 'number' expected.\n" },
		// Raised from tolua's assignment metamethod, which has no position.
		{ "v.x = 'abc'", "invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n" },
		{ "v.pair = nil", "invalid type in variable assignment.\n     value is 'nil'; 'value' expected.\n" },
		{ "v:echo(print)", "test:1: error in function 'echo'.\n     argument #2 is 'function'; 'Variant' expected.\n" },
		{ "v:keep(v)", "test:1: error in function 'keep'.\n     argument #2 is 'LuaTestValue'; 'IRef<IObj>' expected.\n" },
		{ "LuaTestValue.describe(nil, 'x')", "test:1: invalid 'self' in function 'describe'" },
	};
	for (const Case &c : cases)
		EXPECT_EQ(run(c.code), c.expected) << c.code;
	expect_no_reports();
}

// What each kind of argument accepts and how it is converted.
TEST_F(BindingConventions, ArgumentsConvertByTheirDeclaredType) {
	const std::vector<std::pair<const char *, const char *> > cases = {
{ "v:sum()", "3" },
		{ "v:get_a()", "1" },
		{ "v:describe(nil)", "" }, // nil is the empty text
		{ "v:describe(5)", "5" },
		{ "v:describe('\xC3\xA9t\xC3\xA9')", "\xC3\xA9t\xC3\xA9" },
		{ "(function() v:set('12') return v:get_a() end)()", "12" }, // a numeric string is a number
		{ "(function() v:set('text', true) return v:describe('>') end)()", ">text" },
		{ "v:negate(nil)", "true" },
		{ "v:is_null(nil)", "true" }, // a pointer may be nil
		{ "v:is_null(v)", "false" },
		{ "v:to_uint8(300)", "44" },
		{ "v:to_uint8(-1)", "255" },
		{ "v:to_uint8(-2.9)", "254" },
		{ "v:to_uint8(2.9)", "2" },
		{ "v:to_uint32(-1)", "4294967295" },
		{ "v:to_uint32(1e30)", "4294967295" },
		{ "v:to_uint32(0/0)", "0" },
		{ "v:with_default()", "-1" },
		{ "v:with_default(7)", "7" },
		{ "LuaTestValue:twice(4)", "8" },
		{ "(LuaTestValue(1, 2) + LuaTestValue(3, 4)):sum()", "10" },
		{ "v:echo('x')", "x" },
		{ "v:echo(2.5)", "2.5" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(eval(c.first), c.second) << c.first;
	expect_no_reports();
}

TEST_F(BindingConventions, VariablesAndArraysReadAndWriteTheFields) {
	ASSERT_EQ(run("v.x = '1.5' v.slots[0] = 4 v.slots[2] = -7.9 "
				  "local p = LuaTestPair() p.second = 9 v.pair = p"),
			"");
	LuaTestValue *value = (LuaTestValue *)(run("return v"), tolua_tousertype(L, -1, nullptr));
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(value->x, 1.5f);
	EXPECT_EQ(value->slots[0], 4);
	EXPECT_EQ(value->slots[2], -7);
	EXPECT_EQ(value->pair.second, 9);
	EXPECT_EQ(eval("v.x"), "1.5");
	EXPECT_EQ(eval("v.slots[2]"), "-7");
	EXPECT_EQ(eval("v.pair.second"), "9");
}

// new and delete pair up; new_local, the class call and values returned by
// value are freed by the collector, once.
TEST_F(BindingConventions, OwnershipOfPlainObjects) {
	int before = LuaTestValue::alive;
	ASSERT_EQ(run("kept = LuaTestValue:new(1, 1) LuaTestValue(2, 2) LuaTestValue:new_local() local sum = kept + kept"), "");
	collect();
	EXPECT_EQ(LuaTestValue::alive, before + 1);

	ASSERT_EQ(run("kept:delete()"), "");
	EXPECT_EQ(LuaTestValue::alive, before);
	EXPECT_EQ(run("kept:sum()"), "test:1: invalid 'self' in function 'sum'");

	// A Lua-owned object deleted by the script is not collected again.
	ASSERT_EQ(run("owned = LuaTestValue(5, 5) owned:delete()"), "");
	EXPECT_EQ(LuaTestValue::alive, before);
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);

	// A deleted object is no argument: it fails as nil does.
	EXPECT_EQ(run("v:copy_from(owned)"),
			"test:1: error in function 'copy_from'.\n     argument #2 is 'LuaTestValue'; 'value' expected.\n");
	EXPECT_EQ(eval("v:is_null(owned)"), "true");
	EXPECT_EQ(run("local p = LuaTestPair() p:delete() v.pair = p"),
			"invalid type in variable assignment.\n     value is 'LuaTestPair'; 'value' expected.\n");
	EXPECT_EQ(eval("(function() local x = Variant(true) x:delete() return v:echo(x) end)()"), "nil");
	expect_no_reports();
}

// An object of a class without a collector is not handed to Lua's
// collection: tolua would free it with the standard library, not the pool.
TEST_F(BindingConventions, OnlyCollectableObjectsAreHandedToLua) {
	tolua_usertype(L, "Uncollected");
	LuaTestValue *value = memnew(LuaTestValue);
	ASSERT_TRUE(lua_push_object(L, value, "Uncollected"));
	lua_register_gc_top(L);
	expect_single_report("lua/lua_object_boxes.cpp", "Condition ' !has_collector ' failed.");
	lua_settop(L, 0);
	collect();
	memdelete(value); // still the test's
}

// A Lua error passes through tolua's metamethods (here the class call and
// an array access) as a C++ exception, and through the binding frames whose
// destructors free the arguments already converted.
TEST_F(BindingConventions, ErrorsUnwindThroughToluaAndEngineFrames) {
	int before = LuaTestValue::alive;
	EXPECT_EQ(run("LuaTestValue('x')"), "error in function 'new'.\n     argument #2 is 'string'; '[no object]' expected.\n");
	EXPECT_EQ(run("local t = setmetatable({}, {__index = function() return v.slots[9] end}) return t.y"),
			"test:1: array indexing out of range.");
	{
		CountingStaticPool pool;
		EXPECT_EQ(run("LuaTestValue.describe(nil, 'a text that the String argument holds')"),
				"test:1: invalid 'self' in function 'describe'");
		EXPECT_GT(pool.allocations(), 0);
		EXPECT_EQ(pool.live_blocks(), 0);
	}
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);
	expect_no_reports();
}

// A copy the pool cannot supply is pushed as nil; nothing is handed to the
// collector for it. A result by value lives in its userdata and takes
// nothing from the pool.
TEST_F(BindingConventions, CopiesThePoolCannotSupplyAreNil) {
	int before = LuaTestValue::alive;
	{
		CountingStaticPool pool;
		pool.budget = 0;
		EXPECT_EQ(eval("LuaTestValue(1, 2)"), "nil");
		EXPECT_EQ(eval("tolua.type(v + v)"), "LuaTestValue");
		EXPECT_EQ(pool.live_blocks(), 0);
	}
	collect();
	EXPECT_EQ(LuaTestValue::alive, before);
	expect_no_reports();
}

} // namespace
