#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

#include "lua/lua_object_boxes.h"

#include <string>

// A script object whose finalizer hands the object back to the engine while
// it is destroyed.

namespace {

const char *const CONDITION_DESTROYED = "Condition ' destroyed ' failed. returned: IRef<IObj>()";

// A shape whose finalizer runs the script's global `on_finalize` with the
// object, counting its runs.
const char *const DYING_SHAPE = R"(
class("Dying", Lua__LuaTestShape)
function Dying:__parent_args__() end
function Dying:__finalize__()
	finalized = (finalized or 0) + 1
	on_finalize(self)
end
)";

class ObjectDestructionScript : public LuaTest {
protected:
	// push_again(object): the object as engine code pushes a pointer it has.
	static int push_again(lua_State *L) {
		lua_push_iobj(L, (IObj *)tolua_tousertype(L, 1, nullptr), "LuaTestShape");
		return 1;
	}

	void SetUp() override {
		LuaTest::SetUp();
		lua_register(L, "push_again", push_again);
		ASSERT_EQ(run(DYING_SHAPE), "");
	}
};

// Without the guard, the reference the engine took made the object live
// again: its box (or the temporary reference) destroyed it a second time,
// running the finalizer again from inside the first destruction.
TEST_F(ObjectDestructionScript, AFinalizerHandingItsObjectToTheEngineCannotRegisterItAgain) {
	struct Case {
		const char *on_finalize;
		const char *kept; // eval's text of the global `kept` afterwards
		std::vector<std::string> reports;
	};
	const Case cases[] = {
		// Engine code pushing its pointer: the script gets nil, no box.
		{ "function(o) kept = push_again(o) end", "nil", {} },
		// An argument the engine takes as a reference: it gets none.
		{ "function(o) kept = IAPI_Persist:get_singleton():save(o, 'x') end", "3",
				{ CONDITION_DESTROYED, "Condition ' !db ' failed. returned: ERR_UNCONFIGURED" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.on_finalize);
		ASSERT_EQ(run(std::string("finalized = 0 kept = nil on_finalize = ") + c.on_finalize + " shape = Dying:new()"), "");
		ASSERT_EQ(LuaTestShape::alive, 1);
		ASSERT_EQ(run("shape = nil"), "");
		collect();
		EXPECT_EQ(LuaTestShape::alive, 0);
		EXPECT_EQ(eval("finalized"), "1");
		EXPECT_EQ(eval("kept"), c.kept);
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		ASSERT_EQ(run("kept = nil"), "");
		collect();
		EXPECT_EQ(LuaTestShape::alive, 0);
		expect_no_reports();
	}
}

} // namespace
