#include "lua/lua_test_support.h"

#include <string>
#include <thread>

// Overrides of a script object reached from a native thread stay in C++:
// only the main thread enters the Lua state.

namespace {

class ThreadsWrapperOverride : public LuaTest {
protected:
	// The engine object of the global p_name.
	IAPIRef global_object(const char *p_name) {
		lua_getglobal(L, p_name);
		IAPIRef object = lua_to_iref(L, -1, nullptr);
		lua_pop(L, 1);
		return object;
	}
};

TEST_F(ThreadsWrapperOverride, AnotherThreadRunsTheEngineMethodsAndLeavesLuaAlone) {
	ASSERT_EQ(run("class('Typed', Lua__IAPI)\n"
				  "function Typed:get_type() calls = (calls or 0) + 1 return 'Lua type' end\n"
				  "typed = Typed:new()"),
			"");
	IAPIRef typed = global_object("typed");
	ASSERT_FALSE(typed.is_null());
	EXPECT_EQ(typed->get_type(), "Lua type");
	int top = lua_gettop(L);

	String type_on_thread;
	Variant value_on_thread = Variant(1);
	std::thread native([&] {
		type_on_thread = typed->get_type();
		value_on_thread = typed->get("x"); // pure, and no Lua get: zero
	});
	native.join();

	EXPECT_EQ(type_on_thread, "IAPI");
	EXPECT_TRUE(value_on_thread.is_nil());
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "pure-virtual method IAPI::get called with no lua_state. Aborting" }));
	take_reports();
	EXPECT_EQ(lua_gettop(L), top);
	EXPECT_EQ(eval("calls"), "1");
	typed = IAPIRef();
	EXPECT_EQ(run("typed:delete() typed = nil"), "");
}

} // namespace
