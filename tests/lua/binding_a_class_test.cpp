#include <gtest/gtest.h>

#include "lua/lua_binding_demo.h"
#include "lua/lua_test_support.h"

namespace {

// LuaBindingDemo is declared in the test package only: no manifest, no
// hand-written code. Its wrapper still routes the engine's call of the
// virtual method to the script's override, and the base class keeps its own.
TEST_F(LuaTest, AClassDeclaredInItsPackageAloneIsOverridable) {
	ASSERT_EQ(run(R"(
class("Demo", Lua__LuaBindingDemo)
function Demo:score(points) return points + 100 end
)"),
			"");
	ASSERT_EQ(run("demo = Demo:new()"), "");
	EXPECT_EQ(eval("demo:doubled_score(1)"), "202");
	EXPECT_EQ(eval("LuaBindingDemo:new_local():doubled_score(1)"), "2");
	EXPECT_EQ(eval("demo:LuaBindingDemo__score(5)"), "5") << "the base-call entry runs the engine's method";
	ASSERT_EQ(run("demo:delete() demo = nil"), ""); // made by new, so the script owns it
}

// tolua_no_collector in a class body leaves the class without a collector;
// a class with members otherwise gets one.
TEST_F(LuaTest, NoCollectorDirectiveLeavesTheClassWithoutCollector) {
	EXPECT_EQ(eval("get_registry()['LuaBindingDemoRecord']['.collector'] == nil"), "true");
	EXPECT_EQ(eval("get_registry()['LuaBindingDemo']['.collector'] ~= nil"), "true");
}

} // namespace
