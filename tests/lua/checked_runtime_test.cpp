#include <gtest/gtest.h>

#include "lua/lua_test_support.h"

namespace {

// tolua's cast and class metamethods reached with arguments tolua never
// gives them: errors or nil, never a crash.
TEST_F(LuaTest, ClassMetamethodsCalledByHandCheckTheirArguments) {
	ASSERT_EQ(run("c = Color(1, 2, 3, 4)"), "");
	struct {
		const char *call;
		const char *error;
	} cases[] = {
		{ "Color.__gc()", "invalid 'self' in function '__gc'" },
		{ "Color.__gc({})", "invalid 'self' in function '__gc'" },
		{ "Color.__gc(io.stdout)", "invalid 'self' in function '__gc'" },
		{ "Color.__index()", "invalid 'self' in function '__index'" },
		{ "Color.__index(1, 'r')", "invalid 'self' in function '__index'" },
		{ "Color.__index(io.stdout, 'r')", "invalid 'self' in function '__index'" },
		{ "Color.__index(Color)", "argument #2 is '[no object]'; 'value' expected." },
		{ "Color.__index(c)", "argument #2 is '[no object]'; 'value' expected." },
		{ "Color.__newindex()", "invalid 'self' in function '__newindex'" },
		{ "Color.__newindex(c, 'r')", "argument #3 is '[no object]'; 'value' expected." },
		{ "Color.__newindex(c, nil, 1)", "argument #2 is 'nil'; 'value' expected." },
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.call);
		std::string error = run(c.call);
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
	}
	EXPECT_EQ(eval("Color.__index(c, 'g')"), "2") << "a lookup as tolua makes it still works";
	EXPECT_EQ(eval("c.b"), "3");
	expect_no_reports();
}

// A collector called by hand on a live object frees it as `delete` would:
// the userdata reads as a deleted object afterwards, and the real
// collection later does nothing more.
TEST_F(LuaTest, ACollectorCalledByHandLeavesADeletedObject) {
	ASSERT_EQ(run("c = Color(1, 2, 3, 4) Color.__gc(c)"), "");
	EXPECT_EQ(eval("select(2, pcall(function() return c.r end))"), "invalid 'self' in accessing variable 'r'");
	ASSERT_EQ(run("c = nil"), "");
	collect();
	expect_no_reports();
}

// A class's collector belongs to the collection of the userdata: called by
// hand it raises, whatever it is given, and the object it was given stays
// usable until Lua collects it (and frees it once).
TEST_F(LuaTest, ClassCollectorsRunOnlyForTheirCollection) {
	ASSERT_EQ(run("c = Color(1, 2, 3, 4) collector = Color['.collector']"), "");
	ASSERT_EQ(eval("type(collector)"), "function");
	for (const char *call : { "collector(c)", "collector()", "collector({})", "collector(io.stdout)",
				 "Color['.collector'](c, c)", "collector(Color(5, 6, 7, 8))" }) {
		SCOPED_TRACE(call);
		EXPECT_EQ(run(call), "test:1: invalid 'self' in function '.collector'");
	}
	EXPECT_EQ(eval("c.r + c.a"), "5");
	ASSERT_EQ(run("c = nil"), "");
	collect();
	expect_no_reports();
}

// A cast goes only along the class hierarchy of the object's current type:
// to one of its bases or derived classes (tolua keeps handing out the
// object's userdata of its most derived type); anything else gives nil.
TEST_F(LuaTest, CastsFollowTheClassHierarchy) {
	ASSERT_EQ(run("child = Lua__LuaTestProbeChild:new_local()"), "");
	EXPECT_EQ(eval("tolua.cast(child, 'LuaTestProbe') == child"), "true");
	EXPECT_EQ(eval("tolua.cast(child, 'const LuaTestProbeChild') ~= nil"), "true");
	EXPECT_EQ(eval("tolua.type(tolua.cast(Color(), 'Color'))"), "Color");
	for (const char *refused : { "tolua.cast(Color(), 'LuaManager')", "tolua.cast(Color(), 'Vector3')",
				 "tolua.cast(child, 'Color')", "tolua.cast(1, 'Color')", "tolua.cast(nil, 'Color')",
				 "tolua.cast({}, 'Color')", "tolua.cast(io.stdout, 'Color')", "tolua.cast(Color())",
				 "tolua.cast(Color(), 'NoSuchClass')" })
		EXPECT_EQ(eval(refused), "nil") << refused;
	expect_no_reports();
}

} // namespace
