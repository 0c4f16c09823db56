#include "lua/lua_test_support.h"

#include "lua/lua_object_boxes.h"
#include "lua/lua_test_classes.h"


namespace {

// Objects of classes without bound variables carry their class's fast
// metatable while they have no peer; everything a script can do with them
// answers as it does for an object carrying the class metatable. Every case
// runs with the objects' headers read (where the linked Lua allows it) and
// through the API alone.
class FastMetatable : public HeaderReadingTest<> {
protected:
	bool is_fast(const std::string &p_object) { return eval("debug.getmetatable(" + p_object + ") ~= getmetatable(" + p_object + ")") == "true"; }
};

// Each expression names `o`: it is evaluated with o a fast object and with
// o the same object given a peer (the class metatable), and must answer
// the same both times, as pinned.
TEST_P(FastMetatable, OperationsAnswerAsOnTheClassMetatable) {
	const std::vector<ValueCase> cases = {
		{ "o:add(2)", "2" }, // the count goes on across the two runs: reset below
		{ "o:doubled()", "4" },
		{ "o.add == LuaTestCounter.add", "true" }, // a base's method, through the walk of the bases
		{ "o.doubled == LuaTestCounterChild.doubled", "true" },
		{ "o.missing", "nil" },
		{ "o[1]", "nil" },
		{ "o['1']", "nil" },
		{ "o.__eq == LuaTestCounterChild.__eq", "true" },
		{ "tolua.type(o)", "LuaTestCounterChild" },
		{ "getmetatable(o) == LuaTestCounterChild", "true" },
		{ "tolua.cast(o, 'LuaTestCounter') == o", "true" },
		{ "tolua.cast(o, 'LuaTestValue')", "nil" },
		{ "o == other", "true" }, // __eq: equal counts
		{ "tostring(o):match('^userdata: ') ~= nil", "true" },
		{ "o:add('x')", "error: test:1: error in function 'add'.\n     argument #2 is 'string'; 'number' expected.\n" },
		{ "o.add(nil, 1)", "error: test:1: invalid 'self' in function 'add'" },
		{ "LuaTestCounterChild.doubled(base)",
				"error: test:1: error in function 'doubled'.\n     argument #1 is 'LuaTestCounter'; 'const LuaTestCounterChild' expected.\n" },
	};
	for (bool with_peer : { false, true }) {
		SCOPED_TRACE(with_peer ? "with a peer" : "fast");
		ASSERT_EQ(run("o = LuaTestCounterChild() other = LuaTestCounterChild() other:add(2) base = LuaTestCounter()"), "");
		if (with_peer) {
			ASSERT_EQ(run("tolua.setpeer(o, {})"), "");
		}
		EXPECT_EQ(is_fast("o"), !with_peer);
		EXPECT_TRUE(is_fast("base"));
		expect_cases(cases);
	}
	ASSERT_EQ(run("o:delete()"), "");
	EXPECT_EQ(eval("o:add(1)"), "error: test:1: invalid 'self' in function 'add'");
	EXPECT_EQ(eval("o:doubled()"), "error: test:1: invalid 'self' in function 'doubled'");
	expect_no_reports();
}

// A peer is searched before the class: every way a fast object gets one
// puts the class metatable back first.
TEST_P(FastMetatable, APeerIsFoundFirstWhicheverWayItCame) {
	ASSERT_EQ(run("a = LuaTestCounter() b = LuaTestCounter() "
				  "tolua.setpeer(a, { tag = 'peer', add = function(self, n) return -n end }) "
				  "b.tag = 'stored'"),
			"");
	EXPECT_EQ(eval("a.tag"), "peer");
	EXPECT_EQ(eval("a:add(3)"), "-3");
	EXPECT_EQ(eval("b.tag"), "stored");
	EXPECT_EQ(eval("b:add(3)"), "3");
	ASSERT_EQ(run("class('Tally', LuaTestCounter) function Tally:add(n) return 10 * n end t = Tally:new()"), "");
	EXPECT_EQ(eval("t:add(2)"), "20");
	EXPECT_EQ(eval("tolua.type(t)"), "LuaTestCounter");
	for (const char *object : { "a", "b", "t" })
		EXPECT_FALSE(is_fast(object)) << object;
	ASSERT_EQ(run("t:delete()"), ""); // made with new, so the script frees it
	expect_no_reports();
}

// One userdata per object: pushed again as its base class it stays as it
// is, pushed as its derived class it becomes one, fast again.
TEST_P(FastMetatable, PushesAsBaseOrDerivedClassKeepOneUserdata) {
	LuaTestCounterChild child;
	child.add(3);
	lua_push_object(L, &child, "LuaTestCounter");
	lua_setglobal(L, "as_base");
	EXPECT_TRUE(is_fast("as_base"));
	EXPECT_EQ(eval("as_base.doubled"), "nil");
	lua_push_object(L, &child, "LuaTestCounter");
	lua_setglobal(L, "again");
	EXPECT_EQ(eval("again == as_base and rawequal(again, as_base)"), "true");
	lua_push_object(L, &child, "LuaTestCounterChild");
	lua_setglobal(L, "as_child");
	EXPECT_EQ(eval("rawequal(as_child, as_base)"), "true");
	EXPECT_EQ(eval("tolua.type(as_base)"), "LuaTestCounterChild");
	EXPECT_EQ(eval("as_base:doubled() + as_base:add(0)"), "9");
	EXPECT_TRUE(is_fast("as_base"));
	lua_push_object(L, &child, "LuaTestCounter");
	lua_setglobal(L, "as_base");
	EXPECT_EQ(eval("tolua.type(as_base)"), "LuaTestCounterChild");
	expect_no_reports();
}

// Lua frees what it owns whichever metatable the object carried when it
// took it over and when it collects it.
TEST_P(FastMetatable, CollectionFreesObjectsThatChangedMetatable) {
	const char *const scripts[] = {
		"o = LuaTestCounter()", // fast throughout
		"o = LuaTestCounter() o.x = 1", // owned while fast, collected with a peer
		"o = LuaTestCounter:new() tolua.takeownership(o) tolua.setpeer(o, {})",
	};
	for (const char *script : scripts) {
		SCOPED_TRACE(script);
		int alive = LuaTestCounter::alive;
		ASSERT_EQ(run(script), "");
		EXPECT_EQ(LuaTestCounter::alive, alive + 1);
		ASSERT_EQ(run("o = nil"), "");
		collect();
		EXPECT_EQ(LuaTestCounter::alive, alive);
	}
	expect_no_reports();
}

// An object of a class with bound variables (at its level or a base's), a
// Lua__ wrapper object and an engine object keep the class metatable.
TEST_P(FastMetatable, ClassesThatNeedTheObjectNeverGetIt) {
	ASSERT_EQ(run("v = LuaTestValue(1, 2) vc = LuaTestValueChild(1, 2) w = Lua__LuaBindingDemo:new_local() "
				  "e = LuaTestObject:new() d = LuaBindingDemo()"),
			"");
	for (const char *object : { "v", "vc", "w", "e" })
		EXPECT_FALSE(is_fast(object)) << object;
	EXPECT_TRUE(is_fast("d"));
	EXPECT_EQ(eval("v.x"), "0");
	EXPECT_EQ(eval("LuaTestCounter.doubled"), "nil");
	// A script table given a class metatable is asked about, and kept by nothing.
	ASSERT_EQ(run("t = setmetatable({}, LuaTestCounter) weak = setmetatable({ t }, { __mode = 'v' })"), "");
	EXPECT_EQ(eval("t.missing"), "nil");
	ASSERT_EQ(run("t = nil"), "");
	collect();
	EXPECT_EQ(eval("weak[1]"), "nil");
	expect_no_reports();
}

// The answer a class got for its first object holds for every later one,
// whether or not a script wrote to the class table in between: a class
// found without a fast metatable is remembered so, and one with one never.
TEST_P(FastMetatable, EveryObjectOfAClassGetsWhatItsFirstGot) {
	const std::vector<std::pair<std::string, bool>> cases = {
		{ "LuaBindingDemo()", true },
		{ "LuaTestCounterChild()", true },
		{ "LuaTestValue(1, 2)", false },
		{ "List_int_()", false },
	};
	for (const auto &[make, fast] : cases) {
		SCOPED_TRACE(make);
		for (const char *between : { "", "rawset(getmetatable(o), 'note', 1)", "rawset(getmetatable(o), 'note', nil)" }) {
			SCOPED_TRACE(between);
			ASSERT_EQ(run(std::string("o = ") + make + " " + between), "");
			EXPECT_EQ(is_fast("o"), fast);
		}
	}
	expect_no_reports();
}

// A walk's iterators carry the fast metatable until a script stores a
// field in their list's box table; from then on every iterator of the list
// searches it first, one that left the list's table of handles included.
TEST_P(FastMetatable, IteratorsAreFastUntilTheirListHoldsAField) {
	ASSERT_EQ(run("l = List_int_() for i = 1, 3 do l:push_back(i) end "
				  "gone = l:begin() l:erase(gone) first = l:begin() second = first:next()"),
			"");
	for (const char *handle : { "gone", "first", "second" })
		EXPECT_TRUE(is_fast(handle)) << handle;
	EXPECT_EQ(eval("first:get() + second:get()"), "5");
	// Enough walks for the table of handles to drop the ended one.
	ASSERT_EQ(run("for i = 1, 200 do l:push_back(i) end local it = l:begin() while it do it = it:next() end"), "");
	EXPECT_FALSE(is_fast("gone"));
	ASSERT_EQ(run("second.tag = 'x'"), "");
	expect_cases({
			{ "first.tag .. second.tag .. l:begin().tag .. gone.tag", "xxxx" },
			{ "first:get()", "2" },
	});
	for (const char *handle : { "first", "second", "l:begin()" })
		EXPECT_FALSE(is_fast(handle)) << handle;
	expect_no_reports();
}

INSTANTIATE_TEST_SUITE_P(HeadersReadOrNot, FastMetatable, testing::Bool());

} // namespace
