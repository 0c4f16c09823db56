#include <gtest/gtest.h>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "types/script_lending.h"

namespace {

// Objects scripts hand to a keeper through an owning parameter
// (`tolua_handed_over` in the test package).
class LuaOwnershipTest : public LuaTest {
protected:
	LuaTestKeeper *keeper = nullptr;
	int baseline = 0;

	void SetUp() override {
		LuaTest::SetUp();
		baseline = LuaTestKept::alive;
		keeper = memnew(LuaTestKeeper);
		lua_push_object(L, keeper, "LuaTestKeeper");
		lua_setglobal(L, "keeper");
	}
	void TearDown() override {
		if (keeper)
			memdelete(keeper);
		collect();
		EXPECT_EQ(LuaTestKept::alive, baseline);
		LuaTest::TearDown();
	}
	int alive() const { return LuaTestKept::alive - baseline; }
};

// What Lua made and handed over is the keeper's: collection leaves it, and
// the keeper frees it once.
TEST_F(LuaOwnershipTest, HandedOverObjectLeavesCollection) {
	ASSERT_EQ(run("local k = LuaTestKept() keeper:keep(k)"), "");
	collect();
	EXPECT_EQ(alive(), 1);
	memdelete(keeper);
	keeper = nullptr;
	EXPECT_EQ(alive(), 0);
}

// A refused hand-over (the keeper holds one already) leaves the argument
// Lua's; nil and an object made with `new` change no ownership.
TEST_F(LuaOwnershipTest, RefusedOrEngineOwnedArgumentStaysWithItsOwner) {
	ASSERT_EQ(run("keeper:keep(LuaTestKept()) keeper:keep(LuaTestKept()) keeper:keep(nil)"), "");
	collect();
	EXPECT_EQ(alive(), 1);
	ASSERT_EQ(run("keeper:destroy_kept() engine_made = LuaTestKept:new() keeper:keep(engine_made) keeper:release()"), "");
	collect();
	EXPECT_EQ(alive(), 1); // never Lua's, so not collected
	ASSERT_EQ(run("engine_made:delete()"), "");
	EXPECT_EQ(alive(), 0);
}

// Let go of without being destroyed, a handed-over object is Lua's again:
// whether the script still holds its userdata or Lua collected it meanwhile,
// the next collection after the last reference frees it.
TEST_F(LuaOwnershipTest, ReleasedObjectIsCollectedAgain) {
	const char *scripts[] = {
		"kept = LuaTestKept() keeper:keep(kept)",
		"keeper:keep(LuaTestKept())",
	};
	for (const char *script : scripts) {
		SCOPED_TRACE(script);
		ASSERT_EQ(run(script), "");
		collect();
		ASSERT_EQ(alive(), 1);
		ASSERT_EQ(run("keeper:release()"), "");
		ASSERT_EQ(run("kept = nil"), "");
		collect();
		EXPECT_EQ(alive(), 0);
	}
}

// Destroyed by its owner while handed over: the script's userdata is
// detached, and a later release of that address gives Lua nothing.
TEST_F(LuaOwnershipTest, DestroyedWhileHandedOverIsForgotten) {
	ASSERT_EQ(run("kept = LuaTestKept() keeper:keep(kept) keeper:destroy_kept()"), "");
	EXPECT_EQ(alive(), 0);
	EXPECT_EQ(eval("kept:delete()"), "error: test:1: invalid 'self' in function 'delete'");
	LuaTestKept *reused = memnew(LuaTestKept);
	script_return(reused);
	collect();
	EXPECT_EQ(alive(), 1);
	memdelete(reused);
}

// tolua.takeownership of what the engine owns and only lends would let Lua's
// collector free memory still in use: it is refused for every such kind,
// and after a full collection the object still reads as before. What a
// script made stays the script's to hand to the collector.
TEST_F(LuaOwnershipTest, TakingOwnershipOfWhatTheEngineLendsIsRefused) {
	LuaTestValue lent(3, 4);
	ScriptLent lending(&lent);
	lua_push_object(L, &lent, "LuaTestValue");
	lua_setglobal(L, "lent");
	ASSERT_EQ(run("ints = List_int_() ints:push_back(5) ints:push_back(6) "
				  "records = List_IAPI__PropertyInfo_() records:push_back(IAPI.PropertyInfo(1, 'p')) "
				  "method = IAPI.MethodInfo('f') method.parameters:push_back(IAPI.MethodInfo.ParamInfo(1, 'a')) "
				  "plane = Plane(1, 2, 3, 4) kept = LuaTestKept() keeper:keep(kept)"),
			"");
	struct LentCase {
		const char *object; // an expression giving the lent object
		const char *reading; // an expression reading it afterwards
		const char *expected;
	};
	const LentCase cases[] = {
		{ "ints:begin()", "ints:begin():get()", "5" },
		{ "ints:begin():next()", "ints:begin():next():get()", "6" },
		{ "records:begin():get()", "records:begin():get().path", "p" },
		{ "method.parameters", "method.parameters:size()", "1" },
		{ "method.parameters:begin():get()", "method.parameters:begin():get().name", "a" },
		{ "plane.normal", "plane.normal.y", "2" },
		{ "IAPI_Persist:get_singleton()", "IAPI_Persist:get_singleton():get_db()", "nil" },
		{ "lent", "lent:sum()", "7" },
		{ "kept", "tostring(kept ~= nil)", "true" },
	};
	for (const LentCase &c : cases) {
		EXPECT_EQ(eval(std::string("tolua.takeownership(") + c.object + ")"),
				"error: tolua.takeownership: the engine owns this object and only lends it to scripts")
				<< c.object;
		collect();
		EXPECT_EQ(eval(c.reading), c.expected) << c.object;
	}
	EXPECT_EQ(alive(), 1) << "the handed-over object stays the keeper's";
	expect_no_reports();

	EXPECT_EQ(eval("tolua.takeownership(LuaTestKept:new())"), "true");
	EXPECT_EQ(eval("tolua.takeownership(42)"), "false");
	collect();
	EXPECT_EQ(alive(), 1) << "what the script made and gave to the collector is freed";
	ASSERT_EQ(run("lent = nil"), "");
	collect();
}

} // namespace
