#include <gtest/gtest.h>

#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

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

} // namespace
