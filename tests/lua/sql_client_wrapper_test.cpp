#include "lua/lua_test_classes.h"
#include "lua/lua_test_support.h"

#include "fileio/iapi_db_sql.h"

#include <algorithm>
#include <string>

// SQL clients written in Lua, as the object store uses them from engine
// code, outside any script call: a pure method the client lacks can only be
// reported there, and the store goes on with its zero value.

namespace {

class SqlClientWrapper : public LuaTest {
protected:
	SQL_Client *client(const std::string &p_make) {
		EXPECT_EQ(run("client = " + p_make), "");
		lua_getglobal(L, "client");
		SQL_Client *made = (SQL_Client *)tolua_tousertype(L, -1, nullptr);
		lua_pop(L, 1);
		return made;
	}

	bool reported(const std::string &p_message) {
		std::vector<std::string> messages = report_messages();
		return std::find(messages.begin(), messages.end(), p_message) != messages.end();
	}
};

// Both a bare wrapper and an object of a script class lacking the methods
// (whose Lua state runs no call when the store reaches it: raising there
// would have no handler and end the process).
TEST_F(SqlClientWrapper, AClientWithoutScriptMethodsReportsToTheStoreAndAnswersZero) {
	ASSERT_EQ(run("class('Partial', Lua__SQL_Client) function Partial:get_last_error() return 'none' end"), "");
	for (const char *make : { "Lua__SQL_Client:new()", "Partial:new()" }) {
		SCOPED_TRACE(make);
		SQL_Client *made = client(make);
		ASSERT_NE(made, nullptr);
		{
			IAPI_DB_SQL store(made);
			take_reports();
			// The tables cannot be made (query answers OK, its zero value), and
			// the lookup needs a bound statement a script client cannot run.
			EXPECT_EQ(store.get_ID("a"), -1);
			EXPECT_TRUE(reported("pure-virtual method SQL_Client::query called with no lua_state. Aborting"));
			take_reports();
			EXPECT_EQ(store.get_path(1), String());
			take_reports();
			// The transaction methods are pure too: the save fails at its first
			// bound statement, with its error, and nothing aborts.
			EXPECT_NE(store.save(IAPIRef(memnew(LuaTestObject)), "b"), OK);
			EXPECT_TRUE(reported("pure-virtual method SQL_Client::transaction_begin called with no lua_state. Aborting"));
			take_reports();
		}
		ASSERT_EQ(run("client:delete()"), "");
	}
}

} // namespace
