#ifndef LUA_SQL_STORE_TEST_SUPPORT_H
#define LUA_SQL_STORE_TEST_SUPPORT_H

#include "lua/lua_test_support.h"

#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/sql_client_sqlite.h"

// A Lua test whose persistence saves into a temporary SQLite store
// ("objects.db" in tmp), with the test type "StoredObject" made by
// stored_object_maker().
class LuaSQLStoreTest : public LuaTest {
protected:
	TempDir tmp;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;

	virtual IAPI_InstanceFunc stored_object_maker() const { return StoredObject::create; }

	void SetUp() override {
		LuaTest::SetUp();
		persist->register_type("StoredObject", stored_object_maker(), false);
		client = memnew(SQL_Client_SQLite(String::from_utf8((tmp / "objects.db").c_str())));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store);
	}
	void TearDown() override {
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		LuaTest::TearDown();
	}
};

#endif
