#include <gtest/gtest.h>

#include "lua/lua_test_support.h"

namespace {

// A script can relabel any userdata as a signal through the registry; the
// handler connects only what the engine knows to be a live signal of the
// named type, so a relabelled Color is refused instead of written into.
TEST_F(LuaTest, ConnectChecksTheSignalAgainstTheLiveSignals) {
	ASSERT_EQ(run(R"(
handler = LuaSignalHandler:create()
fake = Color(1, 2, 3, 4)
debug.setmetatable(fake, get_registry()['Signal<Method>'])
)"),
			"");
	EXPECT_EQ(eval("tolua.type(fake)"), "Signal<Method>");
	EXPECT_EQ(eval("handler:connect_signal(fake, 'Signal<Method>', function() end)"), "-1");
	expect_single_report("lua/lua_signal_handler_tessary.cpp",
			"Condition ' !is_live_signal_of_that_type ' failed. returned: -1");
	EXPECT_NE(run("global_disconnect_signal(fake, 0)").find("Invalid parameters to SignalBase::disconnect"), std::string::npos);
	take_reports();
}

} // namespace
