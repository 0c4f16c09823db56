#include "lua/lua_sql_store_test_support.h"

#include "fileio/sqlite_test_support.h"

// Saving objects of a type written in Lua into a temporary SQLite store: how
// often the script is asked for each property, with and without a walk or a
// serialize of the script's own.

namespace {

// Two properties: a number, and a link to a stored object. Every get is
// counted in the global "reads".
const char *const COUNTED_TYPE = R"(
class("Counted", Lua__IAPI)
function Counted:__init__() self.v = {} end
function Counted:get_type() return "Counted" end
function Counted:is_type(t) return t == "Counted" or t == "IAPI" or t == "IObj" end
function Counted:set(p, v) self.v[p] = v end
function Counted:get(p) reads = reads + 1 return self.v[p] end
function Counted:get_property_list(l)
	l:push_back(IAPI.PropertyInfo(Variant.REAL, "count"))
	l:push_back(IAPI.PropertyInfo(Variant.IOBJ, "link"))
end
)";

class PersistScriptReads : public LuaSQLStoreTest {
protected:
	// The ids row p_id depends on, in the order they were written.
	std::string dependencies_of(const std::string &p_id) {
		std::string sql = "SELECT group_concat(depends_id) FROM (SELECT depends_id FROM dependencies WHERE id=" + p_id + " ORDER BY rowid)";
		std::vector<std::string> rows = rows_of(tmp / "objects.db", sql.c_str());
		return rows.empty() ? "" : rows[0];
	}
};

// A save reads each property once wherever the engine's own walk and
// serialize both run, whether the script's own calls them or not; the
// dependency rows are the walk's in every case.
TEST_F(PersistScriptReads, ASaveReadsEachPropertyOnceWhereTheEnginesWalkAndSerializeRun) {
	IAPIRef stored = make_object({});
	ASSERT_EQ(persist->save("/stored", stored), OK);
	std::string stored_id = std::to_string(stored->get_ID());
	ASSERT_EQ(run(COUNTED_TYPE), "");
	struct Case {
		const char *name;
		const char *overrides; // defined on C, a new subclass of Counted
		int reads;
		std::string dependencies;
	} cases[] = {
		{ "the engine's own", "", 2, stored_id },
		{ "a walk that calls the engine's", "function C:get_dependency_list(l) self:IAPI__get_dependency_list(l) end", 2, stored_id },
		{ "a serialize that calls the engine's", "function C:serialize(s, f) return self:IAPI__serialize(s, f) end", 2, stored_id },
		{ "a walk of its own that finds nothing", "function C:get_dependency_list(l) end", 2, "NULL" },
		{ "a serialize of its own that reads nothing",
				"function C:serialize(s, f) s:add_string('Counted') s:add_string('') return 0 end", 2, stored_id },
	};
	int n = 0;
	for (const Case &c : cases) {
		std::string path = "c" + std::to_string(n++);
		// A class of its own each: class() keeps what a name was given.
		ASSERT_EQ(run("C = nil class('" + path + "', Counted) C = " + path + " " + c.overrides + " reads = 0 "
								  "local o = C:new() o:set('count', 3) o:set('link', IAPI_Persist:get_singleton():load(" + stored_id + ")) "
								  "IAPI_Persist:get_singleton():save(o, '" + path + "') saved_id = o:get_ID() o:delete()"),
				"")
				<< c.name;
		EXPECT_EQ(eval("reads"), std::to_string(c.reads)) << c.name;
		EXPECT_EQ(dependencies_of(eval("saved_id")), c.dependencies) << c.name;
	}
	expect_no_reports();
}

} // namespace
