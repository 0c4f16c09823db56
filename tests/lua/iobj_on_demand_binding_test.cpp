/*
 * Saves an object, drops it, and fetches it by ID through IObjOnDemand handles, counting
 * constructions to tell a load from a reuse. Separate cases cover handles that are empty, reset or
 * wrongly built.
 */
#include "lua/lua_sql_store_test_support.h"

// Handles to stored objects from scripts, over a temporary SQLite store:
// the first get loads, later ones give the same object.

namespace {

int instances_made = 0;

IAPIRef make_counted(const String &p_type, const Table<String, Variant> &p_params) {
	instances_made++;
	return StoredObject::create(p_type, p_params);
}

class IObjOnDemandBinding : public LuaSQLStoreTest {
protected:
	IAPI_InstanceFunc stored_object_maker() const override { return make_counted; }

	void SetUp() override {
		LuaSQLStoreTest::SetUp();
		// The counter is shared by the whole process, so each test starts it from zero.
		instances_made = 0;
	}
};

TEST_F(IObjOnDemandBinding, TwoGetsLoadOnceAndGiveTheSameObject) {
	IAPIRef stored = make_object({ { "value", 5 } });
	ASSERT_EQ(persist->save("/a", stored), OK);
	ObjID id = stored->get_ID();
	// The test gives up its own reference so that the first get has to load from the store.
	stored.unref();
	lua_pushnumber(L, id);
	lua_setglobal(L, "id");
	expect_cases({
			{ "(function() local h = IObjOnDemand(id) local a = h:get() local b = h:get() "
			  "return tostring(a ~= nil and rawequal(a, b)) .. ' ' .. tostring(h:is_valid()) end)()",
					"true true" },
	});
	EXPECT_EQ(instances_made, 1);
}

// An ID of -1 means no object, and a fractional ID loses its fraction, so 12.9 becomes 12.
TEST_F(IObjOnDemandBinding, Cases) {
	expect_cases({
			{ "IObjOnDemand():get_ID() .. tostring(IObjOnDemand():is_valid())", "-1false" },
			{ "tostring(IObjOnDemand():get())", "nil", { "Condition ' objid==-1 ' failed. returned: IObjRef()" } },
			{ "IObjOnDemand(12.9):get_ID()", "12" },
			{ "(function() local h = IObjOnDemand(3) h:set_ID(-1) return tostring(h:is_valid()) end)()", "false" },
			{ "IObjOnDemand:new('abc')", "error: test:1: error in function 'new'.\n     argument #2 is 'string'; '[no object]' expected.\n" },
			{ "IObjOnDemand.delete", "nil" },
	});
}

} // namespace
