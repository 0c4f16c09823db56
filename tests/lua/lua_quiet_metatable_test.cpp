#include "lua/lua_test_support.h"

#include "lua/lua_method_dispatch.h"
#include "lua/lua_object_boxes.h"
#include "lua/lua_test_classes.h"
#include "types/math/vector3.h"


namespace {

const LuaClassKey QUIET_TEST_SPOT_KEY = { "LuaTestSpot" };
const LuaClassKey QUIET_TEST_VECTOR_KEY = { "Vector3" };
const LuaClassKey QUIET_TEST_VALUE_KEY = { "LuaTestValue" };

// A method with three push sites: a spot, a vector or a value (which needs
// its destructor), as its argument names.
int push_one_of_three(lua_State *L) {
	const char *which = lua_tostring(L, 2);
	if (which && which[0] == 's')
		lua_push_copy(L, LuaTestSpot(1, 2), QUIET_TEST_SPOT_KEY);
	else if (which && which[0] == 'v')
		lua_push_copy(L, Vector3(1, 2, 3), QUIET_TEST_VECTOR_KEY);
	else
		lua_push_copy(L, LuaTestValue(1, 2), QUIET_TEST_VALUE_KEY);
	return 1;
}

// Copies of trivially destructible values carry their class's quiet
// metatable, which has no finalizer; everything a script can do with one
// answers as it does for an object of the class made by its constructor.
// Every case runs with the objects' headers read (where the linked Lua
// allows it) and through the API alone.
class QuietMetatable : public HeaderReadingTest<> {
protected:
	// Whether the object carries a metatable without __gc standing in for
	// its class's.
	bool is_quiet(const std::string &p_object) {
		return eval("debug.getmetatable(" + p_object + ") ~= getmetatable(" + p_object + ") and rawget(debug.getmetatable(" +
						   p_object + "), '__gc') == nil") == "true";
	}

	// Entries of tolua's table of the objects Lua owns.
	int collector_entries() {
		return std::stoi(eval("(function() local n = 0 for _ in pairs(debug.getregistry().tolua_gc) do n = n + 1 end return n end)()"));
	}
};

// Each expression names `o`, a LuaTestSpotChild (1, 2, 3): it is evaluated
// with o a copy a method returned (base:child(3)) and with o one made by
// the class's constructor, and must answer the same both times, as pinned.
TEST_P(QuietMetatable, CopiesAnswerAsObjectsOfTheClass) {
	const std::vector<ValueCase> cases = {
		{ "o.x .. o.y .. o.z", "123" },
		{ "o:scaled(2)", "12" },
		{ "o:sum()", "3" }, // a base's method
		{ "base:dot(o)", "5" }, // a base class argument
		{ "o:dot(o)", "5" },
		{ "o.scaled == LuaTestSpotChild.scaled", "true" },
		{ "o.missing", "nil" },
		{ "o[1]", "nil" },
		{ "tolua.type(o)", "LuaTestSpotChild" },
		{ "getmetatable(o) == LuaTestSpotChild", "true" },
		{ "rawequal(tolua.cast(o, 'LuaTestSpot'), o)", "true" },
		{ "tolua.cast(o, 'LuaTestValue')", "nil" },
		{ "o == LuaTestSpotChild(1, 2, 9)", "true" }, // the base's __eq: equal x and y
		{ "o == LuaTestSpot(1, 3)", "false" },
		{ "(o + base).y", "4" },
		{ "tolua.type(o + base)", "LuaTestSpot" },
		{ "tostring(o):match('^userdata: ') ~= nil", "true" },
		{ "o:scaled('x')", "error: test:1: error in function 'scaled'.\n     argument #2 is 'string'; 'number' expected.\n" },
		{ "o.scaled(nil, 1)", "error: test:1: invalid 'self' in function 'scaled'" },
		{ "o.scaled(base, 1)", "error: test:1: error in function 'scaled'.\n     argument #1 is 'LuaTestSpot'; 'const LuaTestSpotChild' expected.\n" },
		{ "LuaTestValue.sum(o)", "error: test:1: error in function 'sum'.\n     argument #1 is 'LuaTestSpotChild'; 'LuaTestValue' expected.\n" },
		{ "base:dot(LuaTestValue())", "error: test:1: error in function 'dot'.\n     argument #2 is 'LuaTestValue'; 'const LuaTestSpot' expected.\n" },
		{ "(function() o.z = 7 local z = o.z o.z = 3 return z end)()", "7" }, // a bound variable's setter
	};
	for (bool copy : { true, false }) {
		SCOPED_TRACE(copy ? "a copy" : "made by the constructor");
		ASSERT_EQ(run(std::string("base = LuaTestSpot(1, 2) o = ") + (copy ? "base:child(3)" : "LuaTestSpotChild(1, 2, 3)")), "");
		EXPECT_EQ(is_quiet("o"), copy);
		expect_cases(cases);
		EXPECT_EQ(run("o.tag = 'peer'"), ""); // a field of the script's own
		EXPECT_EQ(eval("o.tag .. o:scaled(1)"), "peer6");
		ASSERT_EQ(run("o:delete()"), "");
		EXPECT_EQ(eval("o:scaled(1)"), "error: test:1: invalid 'self' in function 'scaled'");
	}
	expect_no_reports();
}

// A copy's metatable answers for the class only where it stands for it:
// a copy whose class needs its destructor (LuaTestValue) keeps the class
// metatable, and a result of the operator, whose method takes its own
// class's metatable from its closure, is quiet as every other copy.
TEST_P(QuietMetatable, OnlyCopiesThatNeedNoCleanupAreQuiet) {
	ASSERT_EQ(run("spot = LuaTestSpot(1, 2) + LuaTestSpot(3, 4) value = LuaTestValue(1, 2) + LuaTestValue(3, 4) "
				  "child = spot:child(1) vector = Vector3(1, 2, 3) + Vector3(1, 1, 1) made = LuaTestSpot(1, 1)"),
			"");
	EXPECT_TRUE(is_quiet("spot"));
	EXPECT_TRUE(is_quiet("child"));
	EXPECT_TRUE(is_quiet("vector"));
	EXPECT_FALSE(is_quiet("value"));
	EXPECT_FALSE(is_quiet("made"));
	expect_no_reports();
}

// Lua frees a quiet copy without a finalizer. A copy the script hands to
// tolua's collection gets its class metatable back, whose finalizer ends
// the collection's entry with the copy: no entry outlives it, where a later
// object at the same address would be taken for it.
TEST_P(QuietMetatable, ACopyHandedToCollectionEndsItsEntry) {
	collect();
	int entries = collector_entries();
	ASSERT_EQ(run("weak = setmetatable({}, { __mode = 'v' }) weak[1] = LuaTestSpot(1, 2) + LuaTestSpot(0, 0) "
				  "owned = LuaTestSpot(1, 2) + LuaTestSpot(0, 0) tolua.takeownership(owned)"),
			"");
	EXPECT_FALSE(is_quiet("owned"));
	EXPECT_EQ(eval("tolua.type(owned) .. owned:sum()"), "LuaTestSpot3");
	EXPECT_EQ(collector_entries(), entries + 1);
	ASSERT_EQ(run("owned = nil"), "");
	collect();
	EXPECT_EQ(eval("weak[1]"), "nil");
	EXPECT_EQ(collector_entries(), entries);
	expect_no_reports();
}

// An operator a script replaces in the class is the one a copy's operand
// reaches too: the quiet metatable holds none of its own.
TEST_P(QuietMetatable, ACopyReachesTheClassOperatorAsItIsNow) {
	ASSERT_EQ(run("a = LuaTestSpot(1, 2) + LuaTestSpot(0, 0) b = LuaTestSpot(1, 2) "
				  "rawset(LuaTestSpot, '.add', function(p, q) return 'replaced' end)"),
			"");
	EXPECT_EQ(eval("a + a"), "replaced");
	EXPECT_EQ(eval("a + b"), "replaced");
	EXPECT_EQ(eval("b + a"), "replaced");
	expect_no_reports();
}

// A method closure keeps the metatable its last copy got, for that push
// site alone: pushes of other classes from the same closure, in any order,
// get their own.
TEST_P(QuietMetatable, AMethodsKeptResultMetatableServesItsPushSiteAlone) {
	lua_getglobal(L, "LuaTestSpot");
	lua_method(L, "one_of_three", push_one_of_three);
	lua_pop(L, 1);
	EXPECT_EQ(eval("(function() local s, t = LuaTestSpot(0, 0), {} "
				   "  for _, which in ipairs({ 's', 's', 'v', 's', 'x', 'x', 'v' }) do t[#t + 1] = tolua.type(s:one_of_three(which)) end "
				   "  return table.concat(t, ' ') end)()"),
			"LuaTestSpot LuaTestSpot Vector3 LuaTestSpot LuaTestValue LuaTestValue Vector3");
	ASSERT_EQ(run("spot = LuaTestSpot(0, 0):one_of_three('s') value = LuaTestSpot(0, 0):one_of_three('x')"), "");
	EXPECT_TRUE(is_quiet("spot"));
	EXPECT_FALSE(is_quiet("value"));
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(HeadersReadOrNot, QuietMetatable, testing::Bool());

} // namespace
