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

// Every live reference points into the persistence singleton's table, so
// one a script made with new_local is kept while it is the singleton: with
// every script reference dropped and full collections run, it still serves
// the engine and scripts. Closing its state frees it.
TEST_F(EngineTest, AScriptMadePersistenceSingletonOutlivesItsLastReference) {
	ASSERT_FALSE(IAPI_Persist::get_singleton());
	lua_State *L = open_test_lua_state();
	ASSERT_EQ(lua_test_run(L, "IAPI_Persist:new_local() collectgarbage('collect') collectgarbage('collect')"), "");
	take_reports(); // without a platform mutex the manager reports and runs unlocked
	IAPI_Persist *persist = IAPI_Persist::get_singleton();
	ASSERT_TRUE(persist);
	EXPECT_TRUE(script_is_lent(script_lending_address(persist)));
	{
		IAPIRef object(memnew(PropertyBag)); // its record is in the singleton's table
		EXPECT_EQ(object.get_shared()->refcount, 1);
		EXPECT_EQ(persist->save("a", object), ERR_UNCONFIGURED);
		take_reports();
	}
	EXPECT_EQ(lua_test_eval(L, "IAPI_Persist:get_singleton():save(nil) .. tolua.type(IAPI_Persist:get_singleton())"),
			"3IAPI_Persist");
	take_reports();
	EXPECT_EQ(lua_test_eval(L, "(function() local p = IAPI_Persist:get_singleton() p:delete() return p == IAPI_Persist:get_singleton() end)()"),
			"true");
	expect_single_report("lua/lua_object_boxes.h", REFUSED);
	lua_close(L);
	EXPECT_FALSE(IAPI_Persist::get_singleton()) << "the state's closing freed it";
	expect_no_reports();
}

} // namespace
