#include <gtest/gtest.h>

#include "lua/lua_iapi_factory.h"
#include "lua/lua_manager.h"
#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"
#include "types/script_lending.h"

namespace {

const char *const REFUSED = "Condition ' engine_owned_and_lent ' failed.";

// An object the engine lends to scripts survives a script's delete, with a
// report, until the engine takes it back; then delete frees it as before.
TEST_F(LuaTest, DeleteOfALentObjectIsRefusedUntilTheEngineTakesItBack) {
	LuaTestValue *value = memnew(LuaTestValue(3, 4));
	tolua_pushusertype(L, value, "LuaTestValue");
	lua_setglobal(L, "value");
	{
		ScriptLent lent(value);
		ASSERT_EQ(run("value:delete()"), "");
		expect_single_report("lua/lua_object_boxes.h", REFUSED);
		EXPECT_EQ(eval("value:sum()"), "7") << "still the engine's, still usable";
	}
	ASSERT_EQ(run("value:delete()"), "");
	EXPECT_EQ(eval("select(2, pcall(value.sum, value))"), "invalid 'self' in function 'sum'");
	expect_no_reports();
}

// The manager whose state runs the script and the engine's object type
// factory are lent for as long as they serve.
TEST_F(LuaTest, TheRunningManagerAndTheFactoryRefuseDelete) {
	LuaManager manager;
	lua_State *state = manager.get_lua_state();
	ASSERT_TRUE(state);
	EXPECT_TRUE(script_is_lent(script_lending_address(&manager)));
	tolua_pushusertype(L, &manager, "LuaManager");
	lua_setglobal(L, "manager");
	ASSERT_EQ(run("manager:delete()"), "");
	expect_single_report("lua/lua_object_boxes.h", REFUSED);

	ASSERT_TRUE(LuaIAPIFactory::get_singleton());
	tolua_pushusertype(L, LuaIAPIFactory::get_singleton(), "LuaIAPIFactory");
	lua_setglobal(L, "factory");
	ASSERT_EQ(run("factory:delete()"), "");
	expect_single_report("lua/lua_object_boxes.h", REFUSED);
	EXPECT_TRUE(LuaIAPIFactory::get_singleton());
	lua_close(state);
	take_reports(); // closing a second state is not under test
}

} // namespace
