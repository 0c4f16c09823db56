#include "lua/lua_test_support.h"

#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/sql_client_sqlite.h"

// Handles to stored objects from scripts, over a temporary SQLite store:
// the first get loads, later ones give the same object.

namespace {

int instances_made = 0;

IAPIRef make_counted(const String &p_type, const Table<String, Variant> &p_params) {
	instances_made++;
	return StoredObject::create(p_type, p_params);
}

class IObjOnDemandBinding : public LuaTest {
protected:
	TempDir tmp;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;

	void SetUp() override {
		LuaTest::SetUp();
		persist->register_type("StoredObject", make_counted, false);
		client = memnew(SQL_Client_SQLite(String::from_utf8((tmp / "objects.db").c_str())));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
		instances_made = 0;
	}
	void TearDown() override {
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		LuaTest::TearDown();
	}
};

TEST_F(IObjOnDemandBinding, TwoGetsLoadOnceAndGiveTheSameObject) {
	IAPIRef stored = make_object({ { "value", 5 } });
	ASSERT_EQ(persist->save("/a", stored), OK);
	ObjID id = stored->get_ID();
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
