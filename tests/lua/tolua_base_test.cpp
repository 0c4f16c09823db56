#include <gtest/gtest.h>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

namespace {

// The engine's count(v) is v + 1; Tens overrides it.
const char *const CLASSES = R"(
class("Plain", Lua__LuaTestProbe)
class("Tens", Lua__LuaTestProbe)
function Tens:count(v) return v * 10 end
)";

// A wrapper object's instance record, let go when the object is released,
// serves a later object of the state: whatever the earlier object answered
// from, the later one answers from its own class and fields, and the record
// keeps no class alive.
class ToluaRecordTest : public LuaTest {
protected:
	void SetUp() override {
		LuaTest::SetUp();
		ASSERT_EQ(run(CLASSES), "");
	}

	LuaTestProbe *probe(const char *p_global) { return global_object<LuaTestProbe>(p_global); }
};

TEST_F(ToluaRecordTest, AnObjectMadeAfterAnotherWasReleasedAnswersAsItsOwn) {
	struct Case {
		const char *name;
		const char *old; // makes `old`, which answers count(3) with old_count
		int old_count;
		const char *release;
		int released; // objects it destroys
		const char *made; // makes `made`, which answers count(3) with made_count
		int made_count;
	};
	const Case cases[] = {
		{ "an overriding class after a plain one", "old = Plain:new()", 4, "old:delete() old = nil", 1, "made = Tens:new()", 30 },
		{ "a plain class after an overriding one", "old = Tens:new()", 30, "old:delete() old = nil", 1, "made = Plain:new()", 4 },
		{ "after an object with a method of its own", "old = Plain:new() function old:count(v) return -v end", -3, "old:delete() old = nil", 1,
				"made = Plain:new()", 4 },
		{ "after more objects than are kept", "old = Tens:new()", 30, "old:delete() old = nil for i = 1, 100 do Tens:new():delete() end", 1,
				"made = Plain:new()", 4 },
		{ "alongside a live object of the same class", "old = Tens:new()", 30, "Tens:new():delete()", 0, "made = Tens:new()", 30 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(run(c.old), "");
		EXPECT_EQ(probe("old")->count(3), c.old_count);
		int alive = LuaTestProbe::alive;
		ASSERT_EQ(run(c.release), "");
		collect();
		EXPECT_EQ(LuaTestProbe::alive, alive - c.released);
		ASSERT_EQ(run(c.made), "");
		EXPECT_EQ(probe("made")->count(3), c.made_count);
		EXPECT_EQ(run("made:delete() made = nil if old then old:delete() old = nil end"), "");
	}
}

// Engine objects are released by delete and by the collector, as their
// last reference goes.
TEST_F(ToluaRecordTest, AnEngineObjectMadeAfterAnotherWasReleasedAnswersAsItsOwn) {
	ASSERT_EQ(run("class('Named', Lua__LuaTestShape) function Named:get_type() return 'Named' end "
				  "class('Unnamed', Lua__LuaTestShape)"),
			"");
	for (const char *release : { "old:delete() old = nil", "old = nil" }) {
		SCOPED_TRACE(release);
		ASSERT_EQ(run("old = Named:new()"), "");
		EXPECT_EQ(eval("old:get_type()"), "Named");
		int alive = LuaTestShape::alive;
		ASSERT_EQ(run(release), "");
		collect();
		EXPECT_EQ(LuaTestShape::alive, alive - 1);
		ASSERT_EQ(run("made = Unnamed:new()"), "");
		lua_getglobal(L, "made");
		LuaTestShape *made = (LuaTestShape *)tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->get_type(), "LuaTestShape");
		EXPECT_EQ(run("made:delete() made = nil"), "");
	}
}

TEST_F(ToluaRecordTest, AReleasedObjectKeepsNoClassAlive) {
	ASSERT_EQ(run("class('Gone', Lua__LuaTestProbe) function Gone:count(v) return v * 5 end gone = Gone:new()"), "");
	EXPECT_EQ(probe("gone")->count(3), 15);
	ASSERT_EQ(run("gone:delete() gone = nil kept = setmetatable({ Gone }, { __mode = 'v' }) "
				  "class._global_objects.Gone = nil Gone = nil"),
			"");
	collect();
	EXPECT_EQ(eval("kept[1] == nil"), "true");
	ASSERT_EQ(run("made = Tens:new()"), "");
	EXPECT_EQ(probe("made")->count(3), 30);
	EXPECT_EQ(run("made:delete()"), "");
}

} // namespace
