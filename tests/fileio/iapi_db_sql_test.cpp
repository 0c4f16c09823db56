#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/sql_client_sqlite.h"
#include "fileio/sqlite_test_support.h"
#include "os/file_test_support.h"

#include <cstring>
#include <functional>

namespace {

const char *STORE_FILE = "fileio/iapi_db_sql.cpp";

class IAPIDBSQLTest : public ObjectDBTest {
protected:
	std::string db_file;
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		db_file = tmp / "objects.db";
		client = memnew(SQL_Client_SQLite(String::from_utf8(db_file.c_str())));
		store = memnew(IAPI_DB_SQL(client));
		persist->set_db(store); // references by id load through the store
	}
	void TearDown() override {
		persist->set_db(nullptr);
		memdelete(store);
		memdelete(client);
		ObjectDBTest::TearDown();
	}

	// Saves a new object with one property and answers its id.
	ObjID save_new(const char *p_path, int p_value = 0) {
		IAPIRef obj = make_object({ { "value", p_value } });
		EXPECT_EQ(store->save(obj, p_path), OK);
		return obj->get_ID();
	}
	std::vector<std::string> paths() { return rows_of(db_file, "SELECT path FROM objects ORDER BY id"); }
	std::vector<std::string> dependencies() { return rows_of(db_file, "SELECT id, depends_id FROM dependencies ORDER BY id, depends_id"); }
};

TEST_F(IAPIDBSQLTest, NewObjectsGetUniquePathsAndTheirIds) {
	struct Case {
		const char *requested;
		const char *stored;
	} cases[] = {
		{ "/levels/a", "/levels/a" },
		{ "/levels/a", "/levels/a-2" },
		{ " levels//a/ ", "/levels/a-3" },
		{ "", "/object_-1" },
		{ "", "/object_-1-2" },
	};
	ObjID expected_id = 1;
	for (const Case &c : cases) {
		IAPIRef obj = make_object({});
		ASSERT_EQ(store->save(obj, c.requested), OK) << c.requested;
		EXPECT_EQ(obj->get_ID(), expected_id);
		EXPECT_EQ(str(store->get_path(expected_id)), c.stored);
		EXPECT_EQ(store->get_ID(c.stored), expected_id);
		expected_id++;
	}
	EXPECT_EQ(store->get_ID("levels/a/"), 1);
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, SavedObjectsKeepOrTakeUniquePaths) {
	save_new("/taken");
	IAPIRef obj = make_object({});
	ASSERT_EQ(store->save(obj, "/mine"), OK);
	ObjID id = obj->get_ID();

	// No path keeps the stored one; the object's own path is never "taken".
	struct Case {
		const char *requested;
		const char *stored;
	} cases[] = { { "", "/mine" }, { "/mine", "/mine" }, { "/taken", "/taken-2" }, { "/taken", "/taken-2" }, { "", "/taken-2" } };
	for (const Case &c : cases) {
		ASSERT_EQ(store->save(obj, c.requested), OK);
		EXPECT_EQ(obj->get_ID(), id);
		EXPECT_EQ(str(store->get_path(id)), c.stored) << c.requested;
	}
	EXPECT_EQ(paths(), std::vector<std::string>({ "/taken", "/taken-2" }));
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, LoadGivesAnEqualObject) {
	DVector<Uint8> bytes;
	bytes.resize(2);
	bytes.set(0, 7);
	bytes.set(1, 0);
	Variant blob;
	blob.set_byte_array(bytes);
	Variant list(Variant::VARIANT_ARRAY, 2);
	list[0] = "inner";
	list[1] = Vector3(1, 2, 3);
	IAPIRef obj = make_object({ { "count", 3 }, { "ratio", 0.5 }, { "name", String::from_utf8("caf\xC3\xA9") }, { "pos", Vector3(4, 5, 6) }, { "bytes", blob }, { "list", list } });
	stored(obj)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DATABASE);
	stored(obj)->add("editor_only", 99, IAPI::PropertyInfo::USAGE_EDITING);
	ASSERT_EQ(store->save(obj, "/things/full"), OK);
	ObjID id = obj->get_ID();

	String type;
	EXPECT_EQ(store->get_type(id, type), OK);
	EXPECT_EQ(str(type), "StoredObject");
	Table<String, Variant> params;
	params.set("stale", 1);
	EXPECT_EQ(store->get_creation_params(id, params), OK);
	EXPECT_EQ(params.size(), 1);
	EXPECT_EQ(params.get("size").get_int(), 10);

	IAPIRef copy = make_object({});
	ASSERT_EQ(store->load(copy, id), OK);
	EXPECT_EQ(copy->get_ID(), id);
	EXPECT_TRUE(copy->get("editor_only").is_nil()); // not database data
	stored(obj)->properties.pop_back();
	EXPECT_EQ(state_of(copy), state_of(obj));
	expect_no_reports();
}

// A program that only looks for stored objects leaves no database file
// behind; the first save creates it.
TEST_F(IAPIDBSQLTest, TheFirstSaveCreatesTheDatabaseAndReadsBeforeFindNothing) {
	IAPIRef obj = make_object({});
	String type = "kept";
	Table<String, Variant> params;
	List<IAPI_DB::ListingElement> list;
	EXPECT_EQ(store->get_ID("/a"), -1);
	EXPECT_TRUE(store->get_path(1).empty());
	EXPECT_EQ(store->load(obj, 1), ERR_DOES_NOT_EXIST);
	EXPECT_EQ(store->get_type(1, type), ERR_DOES_NOT_EXIST);
	EXPECT_EQ(store->get_creation_params(1, params), OK);
	EXPECT_EQ(store->get_listing(&list, IAPI_DB::LISTING_PATH, "", false), OK);
	EXPECT_TRUE(list.empty());
	expect_no_reports();
	EXPECT_FALSE(path_exists(db_file));

	ObjID id = save_new("/a");
	EXPECT_TRUE(path_exists(db_file));
	EXPECT_EQ(paths(), std::vector<std::string>({ "/a" }));
	EXPECT_EQ(store->get_ID("/a"), id);
	expect_no_reports();
}

// A database file that is there already gets its tables from a read.
TEST_F(IAPIDBSQLTest, AnExistingDatabaseWithoutTablesIsReadAsEmpty) {
	ASSERT_TRUE(exec_sql(db_file, "CREATE TABLE unrelated (x INTEGER)"));
	EXPECT_EQ(store->get_ID("/a"), -1);
	EXPECT_TRUE(paths().empty());
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, UnknownIdsAndPaths) {
	IAPIRef obj = make_object({});
	String type = "kept";
	Table<String, Variant> params;
	params.set("stale", 1);
	EXPECT_EQ(store->load(obj, 12), ERR_DOES_NOT_EXIST);
	EXPECT_EQ(store->get_type(12, type), ERR_DOES_NOT_EXIST);
	EXPECT_EQ(str(type), "kept");
	EXPECT_TRUE(store->get_path(12).empty());
	EXPECT_EQ(store->get_ID("/nowhere"), -1);
	EXPECT_EQ(store->get_creation_params(12, params), OK);
	EXPECT_TRUE(params.empty());
	EXPECT_EQ(obj->get_ID(), OBJ_INVALID_ID);
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, SavingAnObjectWhoseRowIsGoneIsABug) {
	IAPIRef obj = make_object({});
	ASSERT_EQ(store->save(obj, "/a"), OK);
	ASSERT_TRUE(exec_sql(db_file, "DELETE FROM objects"));
	EXPECT_EQ(store->save(obj, "/a"), ERR_BUG);
	expect_single_report(STORE_FILE, "Condition ' sql_client->cursor_is_at_end() ' failed. returned: ERR_BUG");
	EXPECT_TRUE(paths().empty());
}

TEST_F(IAPIDBSQLTest, AnObjectNotOfItsPersistedTypeIsRefused) {
	IAPIRef obj(memnew(MislabelledObject));
	EXPECT_EQ(store->save(obj, "/odd"), ERR_INVALID_PARAMETER);
	expect_single_report(STORE_FILE, "Condition ' !p_iapi->is_type( type ) ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(obj->get_ID(), OBJ_INVALID_ID);
	EXPECT_TRUE(paths().empty());
}

TEST_F(IAPIDBSQLTest, ListingsByPathAndType) {
	save_new("/levels/a");
	save_new("/levels/a");
	save_new("/lex");
	save_new("/lev_x");
	save_new("/LEVELS/b");
	save_new("/other");
	List<IAPI_DB::ListingElement> list;
	struct Case {
		int type;
		const char *filter;
		bool exact;
		std::vector<std::string> paths;
	} cases[] = {
		{ IAPI_DB::LISTING_PATH, "/lev", false, { "/LEVELS/b", "/lev_x", "/levels/a", "/levels/a-2" } },
		// A "_" in the filter is itself, not any one character.
		{ IAPI_DB::LISTING_PATH, "/lev_", false, { "/lev_x" } },
		{ IAPI_DB::LISTING_PATH, "/levels/a", true, { "/levels/a" } },
		{ IAPI_DB::LISTING_PATH, "", false, { "/LEVELS/b", "/lev_x", "/levels/a", "/levels/a-2", "/lex", "/other" } },
		{ IAPI_DB::LISTING_TYPE, "Stored", false, { "/LEVELS/b", "/lev_x", "/levels/a", "/levels/a-2", "/lex", "/other" } },
		{ IAPI_DB::LISTING_TYPE, "Stored", true, {} },
		{ 7, "", false, {} },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(store->get_listing(&list, c.type, c.filter, c.exact), OK);
		EXPECT_EQ(listing_paths(list), c.paths) << c.type << " " << c.filter;
	}
	store->get_listing(&list, IAPI_DB::LISTING_PATH, "/other", true);
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(list[0].id, 6);
	EXPECT_EQ(str(list[0].type), "StoredObject");
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, PathsWithQuotesAreJustPaths) {
	const char *odd = "/it's/a \"quoted\" path'; DROP TABLE objects; --";
	ObjID id = save_new(odd, 5);
	ASSERT_NE(id, OBJ_INVALID_ID);
	EXPECT_EQ(save_new(odd), id + 1); // the unique-path lookup sees the first
	EXPECT_EQ(store->get_ID(odd), id);
	EXPECT_EQ(str(store->get_path(id)), odd);
	List<IAPI_DB::ListingElement> list;
	store->get_listing(&list, IAPI_DB::LISTING_PATH, "/it's", false);
	EXPECT_EQ(list.size(), 2);
	IAPIRef copy = make_object({});
	ASSERT_EQ(store->load(copy, id), OK);
	EXPECT_EQ(copy->get("value").get_int(), 5);
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, DependencyRowsFollowTheObjectsReferences) {
	ObjID a = save_new("/a");
	ObjID b = save_new("/b");
	IAPIRef ref_a = persist->load(a);
	IAPIRef ref_b = persist->load(b);
	IAPIRef obj = make_object({ { "first", IObjRef(ref_a) }, { "second", IObjRef(ref_b) } });
	ASSERT_EQ(store->save(obj, "/c"), OK);
	ObjID c = obj->get_ID();
	std::string row_a = std::to_string(c) + "|" + std::to_string(a);
	std::string row_b = std::to_string(c) + "|" + std::to_string(b);
	EXPECT_EQ(dependencies(), std::vector<std::string>({ row_a, row_b }));

	obj->set("second", Variant());
	ASSERT_EQ(store->save(obj, ""), OK);
	EXPECT_EQ(dependencies(), std::vector<std::string>({ row_a }));

	// Loading resolves the reference through the manager.
	IAPIRef copy = make_object({});
	ASSERT_EQ(store->load(copy, c), OK);
	IAPIRef first = copy->get("first").get_IOBJ();
	ASSERT_FALSE(first.is_null());
	EXPECT_EQ(first->get_ID(), a);
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, AFailedSaveLeavesTheDatabaseAsItWas) {
	ObjID a = save_new("/a");
	IAPIRef ref_a = persist->load(a);
	IAPIRef obj = make_object({ { "value", 1 }, { "link", IObjRef(ref_a) } });
	ASSERT_EQ(store->save(obj, "/obj"), OK);
	std::vector<std::string> objects_before = rows_of(db_file, "SELECT id, path, type, hex(data) FROM objects ORDER BY id");
	std::vector<std::string> dependencies_before = dependencies();
	ASSERT_EQ(dependencies_before.size(), 1u);

	// Every dependency row fails once the object's row is written.
	ASSERT_TRUE(exec_sql(db_file, "CREATE TRIGGER fail_dependency BEFORE INSERT ON dependencies BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
	obj->set("value", 2);
	EXPECT_EQ(store->save(obj, "/moved"), SQL_Client::ERROR_QUERY_FAILED);
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "injected failure", "Condition ' rc!=0 ' failed. returned: ERROR_QUERY_FAILED", "Condition ' err!=OK ' failed. returned: err" }));
	take_reports();
	EXPECT_EQ(rows_of(db_file, "SELECT id, path, type, hex(data) FROM objects ORDER BY id"), objects_before);
	EXPECT_EQ(dependencies(), dependencies_before);

	// A new object is not stored at all and keeps having no id.
	IAPIRef fresh = make_object({ { "link", IObjRef(ref_a) } });
	EXPECT_EQ(store->save(fresh, "/fresh"), SQL_Client::ERROR_QUERY_FAILED);
	take_reports();
	EXPECT_EQ(fresh->get_ID(), OBJ_INVALID_ID);
	EXPECT_EQ(rows_of(db_file, "SELECT id, path, type, hex(data) FROM objects ORDER BY id"), objects_before);
	EXPECT_EQ(store->get_ID("/fresh"), -1);
	expect_no_reports();
}

// An SQLite client that cannot tell a path held by another row from any
// other failed insert, as a client written in a script cannot.
class UntellingClient : public SQL_Client_SQLite {
public:
	bool tells_unique_conflicts() override { return false; }
	using SQL_Client_SQLite::SQL_Client_SQLite;
};

// A StoredObject that runs during once while it serializes, as a script's
// override may.
class HookedObject : public StoredObject {
public:
	std::function<void()> during;
	Error serialize(Serializer *p_serializer, int p_usage_flags) override {
		std::function<void()> once;
		once.swap(during);
		if (once)
			once();
		return StoredObject::serialize(p_serializer, p_usage_flags);
	}
};

// A client that tells a held path learns it from the insert, after the
// object serialized; one that cannot looks first. Either way a path whose
// variants are all held fails the save the same way. Only a path taken
// while the object serializes ends differently: the lookup after it finds
// the next variant, where the lookup before it let the insert fail.
TEST_F(IAPIDBSQLTest, APathHeldAtTheInsertIsFoundWhetherOrNotTheClientTellsIt) {
	const std::string failed_insert[] = { "UNIQUE constraint failed: objects.path", "Condition ' rc!=0 ' failed. returned: ERROR_QUERY_FAILED", "Condition ' err!=OK ' failed. returned: err" };
	const std::string no_variant[] = { "Condition ' retry>10000 ' failed. returned: \"\"", "Condition ' p_path==\"\" ' failed. returned: ERR_BUG" };
	struct Case {
		const char *name;
		bool tells;
		bool taken_while_serializing;
		Error error;
		std::vector<std::string> paths; // of the rows after the save
		std::vector<std::string> reports;
	};
	const Case cases[] = {
		{ "held before, told", true, false, OK, { "/spot", "/spot-2" }, {} },
		{ "held before, looked up", false, false, OK, { "/spot", "/spot-2" }, {} },
		{ "taken while serializing, told", true, true, OK, { "/spot", "/spot-2" }, {} },
		{ "taken while serializing, looked up", false, true, SQL_Client::ERROR_QUERY_FAILED, {}, { failed_insert[0], failed_insert[1], failed_insert[2] } },
		{ "every variant held, told", true, false, ERR_BUG, {}, { no_variant[0], no_variant[1] } },
		{ "every variant held, looked up", false, false, ERR_BUG, {}, { no_variant[0], no_variant[1] } },
	};
	int file = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::string case_db = tmp / ("case" + std::to_string(file++) + ".db");
		SQL_Client_SQLite told(String::from_utf8(case_db.c_str()));
		UntellingClient untold(String::from_utf8(case_db.c_str()));
		IAPI_DB_SQL case_store(c.tells ? static_cast<SQL_Client *>(&told) : &untold);
		persist->set_db(&case_store);
		HookedObject *hooked = memnew(HookedObject);
		IAPIRef obj(hooked);
		IAPIRef first = make_object({});
		bool all_held = c.error == ERR_BUG;
		if (c.taken_while_serializing)
			hooked->during = [&] { ASSERT_EQ(case_store.save(first, "/spot"), OK); };
		else
			ASSERT_EQ(case_store.save(first, "/spot"), OK);
		if (all_held) {
			ASSERT_TRUE(exec_sql(case_db, "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 10002) INSERT INTO objects (path, type) SELECT '/spot-' || i, 'StoredObject' FROM n;"));
		}
		std::vector<std::string> before = rows_of(case_db, "SELECT id, path FROM objects ORDER BY id");
		EXPECT_EQ(case_store.save(obj, "/spot"), c.error);
		EXPECT_EQ(report_messages(), c.reports);
		take_reports();
		if (c.error == OK) {
			EXPECT_EQ(rows_of(case_db, "SELECT path FROM objects ORDER BY id"), c.paths);
			EXPECT_EQ(obj->get_ID(), 2);
		} else {
			EXPECT_EQ(obj->get_ID(), OBJ_INVALID_ID);
			if (all_held) {
				EXPECT_EQ(rows_of(case_db, "SELECT id, path FROM objects ORDER BY id"), before);
			}
		}
		persist->set_db(store);
	}
	expect_no_reports();
}

// An SQLite client that counts the transactions and savepoints begun on it,
// and the selects run with bound values.
class CountingClient : public SQL_Client_SQLite {
public:
	int begun = 0;
	int selects = 0;
	Error transaction_begin() override {
		begun++;
		return SQL_Client_SQLite::transaction_begin();
	}
	Error query_bound(const String &p_sql, const Variant *p_values, int p_count) override {
		selects += strncmp(p_sql.utf8().get_data(), "SELECT", 6) == 0;
		return SQL_Client_SQLite::query_bound(p_sql, p_values, p_count);
	}
	using SQL_Client_SQLite::SQL_Client_SQLite;
};

// Inside the caller's transaction a save that writes one row (a new object
// without dependencies) opens nothing of its own, and one that writes
// several still takes effect whole or not at all; outside one, every save
// runs in its own.
TEST_F(IAPIDBSQLTest, ASaveOpensATransactionWhereOneStatementIsNotWholeByItself) {
	CountingClient counting(String::from_utf8(db_file.c_str()));
	IAPI_DB_SQL counted(&counting);
	persist->set_db(&counted);
	IAPIRef ref_a = make_object({});
	ASSERT_EQ(counted.save(ref_a, "/a"), OK);
	IAPIRef stored = make_object({ { "value", 1 } });
	ASSERT_EQ(counted.save(stored, "/stored"), OK);
	struct Case {
		const char *name;
		bool outer;
		IAPIRef object;
		int begun;
	};
	const Case cases[] = {
		{ "new, alone", false, make_object({}), 1 },
		{ "new, in the caller's transaction", true, make_object({}), 0 },
		{ "new with a dependency, in the caller's transaction", true, make_object({ { "link", IObjRef(ref_a) } }), 1 },
		{ "stored before, in the caller's transaction", true, stored, 1 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.outer) {
			ASSERT_EQ(counting.transaction_begin(), OK);
		}
		counting.begun = 0;
		EXPECT_EQ(counted.save(c.object, "/case"), OK);
		EXPECT_EQ(counting.begun, c.begun);
		if (c.outer) {
			ASSERT_EQ(counting.transaction_end(), OK);
		}
		EXPECT_NE(counted.get_ID(counted.get_path(c.object->get_ID())), -1);
	}

	// A failing dependency row inside the caller's transaction undoes only
	// that save's rows; what the transaction wrote before stays.
	ASSERT_TRUE(exec_sql(db_file, "CREATE TRIGGER fail_dependency BEFORE INSERT ON dependencies BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"));
	ASSERT_EQ(counting.transaction_begin(), OK);
	IAPIRef earlier = make_object({});
	ASSERT_EQ(counted.save(earlier, "/before"), OK);
	IAPIRef failing = make_object({ { "link", IObjRef(ref_a) } });
	EXPECT_EQ(counted.save(failing, "/failing"), SQL_Client::ERROR_QUERY_FAILED);
	take_reports();
	ASSERT_EQ(counting.transaction_end(), OK);
	EXPECT_EQ(failing->get_ID(), OBJ_INVALID_ID);
	EXPECT_EQ(store->get_ID("/failing"), -1);
	EXPECT_EQ(store->get_ID("/before"), earlier->get_ID());
	persist->set_db(store);
	expect_no_reports();
}

// A load asks for the type, the creation parameters and the data of one
// row. Inside a transaction with nothing written since, the row that the
// type lookup read serves the other two; anything that may have changed it
// (a save, a statement of the caller's, another row asked for, no
// transaction) has them read again, so a load always sees the row as it is.
TEST_F(IAPIDBSQLTest, ALoadReadsItsRowOnceWhileNothingCanHaveChangedIt) {
	CountingClient counting(String::from_utf8(db_file.c_str()));
	IAPI_DB_SQL counted(&counting);
	persist->set_db(&counted);
	IAPIRef obj = make_object({ { "value", 1 } });
	stored(obj)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DATABASE);
	ASSERT_EQ(counted.save(obj, "/a"), OK);
	ObjID id = obj->get_ID();
	ObjID other = save_new("/other", 7);
	struct Case {
		const char *name;
		bool in_transaction;
		std::function<void()> between; // runs after the type lookup
		int value; // what the load then gives
		int selects;
	};
	const Case cases[] = {
		{ "nothing between", true, [] {}, 1, 1 },
		{ "outside a transaction", false, [] {}, 1, 3 },
		{ "saved again", true, [&] { obj->set("value", 2); ASSERT_EQ(counted.save(obj, ""), OK); }, 2, 3 },
		{ "written by the caller", true, [&] { ASSERT_EQ(counting.query("UPDATE objects SET data = (SELECT data FROM objects WHERE path = '/other') WHERE path = '/a'"), OK); }, 7, 3 },
		{ "another row asked for", true, [&] { String type; ASSERT_EQ(counted.get_type(other, type), OK); }, 1, 3 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		obj->set("value", 1);
		ASSERT_EQ(counted.save(obj, ""), OK);
		if (c.in_transaction) {
			ASSERT_EQ(counting.transaction_begin(), OK);
		}
		counting.selects = 0;
		String type;
		ASSERT_EQ(counted.get_type(id, type), OK);
		c.between();
		int selects_between = counting.selects - 1;
		Table<String, Variant> params;
		ASSERT_EQ(counted.get_creation_params(id, params), OK);
		IAPIRef copy = make_object({});
		ASSERT_EQ(counted.load(copy, id), OK);
		EXPECT_EQ(str(type), "StoredObject");
		EXPECT_EQ(params.get("size").get_int(), 10);
		EXPECT_EQ(copy->get("value").get_int(), c.value);
		EXPECT_EQ(counting.selects - selects_between, c.selects);
		if (c.in_transaction) {
			ASSERT_EQ(counting.transaction_end(), OK);
		}
	}
	persist->set_db(store);
	expect_no_reports();
}

// A StoredObject that runs during once, after its first set, as a script's
// override may.
class SetHookedObject : public StoredObject {
public:
	std::function<void()> during;
	void set(String p_path, const Variant &p_value) override {
		StoredObject::set(p_path, p_value);
		std::function<void()> once;
		once.swap(during);
		if (once)
			once();
	}
};

// Inside a transaction a load reads the data of the row its type lookup
// kept where it lies. Store reads that a set asks for meanwhile (another
// row's type, another load, the same row's) are read afresh and leave that
// data as it is: every object gets what a load outside a transaction gives
// it, and a load that an exception ends lets the data go all the same.
TEST_F(IAPIDBSQLTest, ReadsDuringALoadLeaveTheDataBeingReadAsItIs) {
	CountingClient counting(String::from_utf8(db_file.c_str()));
	IAPI_DB_SQL counted(&counting);
	persist->set_db(&counted);
	// b's data is as long as a's: read into the same block, it would take
	// the place of a's under a's reader.
	IAPIRef a_obj = make_object({ { "first", 1 }, { "second", String("the second of a") }, { "third", 3 } });
	ASSERT_EQ(counted.save(a_obj, "/a"), OK);
	IAPIRef b_obj = make_object({ { "first", 10 }, { "second", String("the second of b") }, { "third", 30 } });
	ASSERT_EQ(counted.save(b_obj, "/b"), OK);
	auto load_as_persist_does = [&](ObjID p_id, IAPIRef p_into) {
		String type;
		ASSERT_EQ(counted.get_type(p_id, type), OK);
		ASSERT_EQ(counted.load(p_into, p_id), OK);
	};
	struct Case {
		const char *name;
		ObjID nested_id;
		bool loads; // the nested read loads the row, or only asks its type
	};
	const Case cases[] = {
		{ "the type of another row", b_obj->get_ID(), false },
		{ "a load of another row", b_obj->get_ID(), true },
		{ "a load of the same row", a_obj->get_ID(), true },
	};
	for (const Case &c : cases) {
		for (bool in_transaction : { false, true }) {
			SCOPED_TRACE(std::string(c.name) + (in_transaction ? ", in a transaction" : ""));
			if (in_transaction) {
				ASSERT_EQ(counting.transaction_begin(), OK);
			}
			IAPIRef nested = make_object({});
			SetHookedObject *copy = memnew(SetHookedObject);
			IAPIRef copy_ref(copy);
			copy->during = [&] {
				if (c.loads)
					load_as_persist_does(c.nested_id, nested);
				else {
					String type;
					EXPECT_EQ(counted.get_type(c.nested_id, type), OK);
				}
			};
			load_as_persist_does(a_obj->get_ID(), copy_ref);
			EXPECT_EQ(state_of(copy_ref), state_of(a_obj));
			if (c.loads) {
				EXPECT_EQ(state_of(nested), state_of(c.nested_id == a_obj->get_ID() ? a_obj : b_obj));
			}
			if (in_transaction) {
				ASSERT_EQ(counting.transaction_end(), OK);
			}
		}
	}

	ASSERT_EQ(counting.transaction_begin(), OK);
	SetHookedObject *thrown = memnew(SetHookedObject);
	IAPIRef thrown_ref(thrown);
	thrown->during = [] { throw 1; };
	String type;
	ASSERT_EQ(counted.get_type(a_obj->get_ID(), type), OK);
	EXPECT_THROW(counted.load(thrown_ref, a_obj->get_ID()), int);
	counting.selects = 0;
	IAPIRef again = make_object({});
	load_as_persist_does(b_obj->get_ID(), again);
	EXPECT_EQ(state_of(again), state_of(b_obj));
	EXPECT_EQ(counting.selects, 1); // the row is kept again
	ASSERT_EQ(counting.transaction_end(), OK);
	persist->set_db(store);
	expect_no_reports();
}

// A client that reads every column through cursor_get_column, as one
// written in a script does.
class LendlessClient : public SQL_Client_SQLite {
public:
	bool cursor_lend_column(int p_column, Variant::Type p_type, const Uint8 *&r_bytes, int &r_len) override { return false; }
	using SQL_Client_SQLite::SQL_Client_SQLite;
};

std::string hex_of(const DVector<Uint8> &p_bytes) {
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (int i = 0; i < p_bytes.size(); i++)
		out += std::string(1, digits[p_bytes[i] >> 4]) + digits[p_bytes[i] & 0xF];
	return out;
}

// What a row of a stored object holds for its creation parameters is what
// the object writes, whether it has any or not.
TEST_F(IAPIDBSQLTest, TheStoredCreationParametersAreWhatTheObjectWrites) {
	IAPIRef with_one = make_object({ { "value", 1 } });
	stored(with_one)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DATABASE);
	const IAPIRef objects[] = { make_object({}), make_object({ { "value", 1 } }), with_one };
	for (const IAPIRef &obj : objects) {
		ASSERT_EQ(store->save(obj, "/o"), OK);
		SerializerArray writer;
		ASSERT_EQ(obj->serialize_creation_params(&writer), OK);
		std::string sql = "SELECT hex(creation_params) FROM objects WHERE id = " + std::to_string(obj->get_ID());
		EXPECT_EQ(rows_of(db_file, sql.c_str()), std::vector<std::string>{ hex_of(writer.get_data()) });
	}
	expect_no_reports();
}

class KeptRowTest : public IAPIDBSQLTest {
protected:
	// A row's type and creation parameters, read twice as a load reads them
	// (the second time its type is among the names read lately), with the
	// reports the reading made.
	std::string answers(IAPI_DB_SQL &p_store, SQL_Client &p_client, ObjID p_id, bool p_in_transaction) {
		if (p_in_transaction) {
			EXPECT_EQ(p_client.transaction_begin(), OK);
		}
		std::string out;
		for (int read = 0; read < 2; read++) {
			String type;
			Error type_err = p_store.get_type(p_id, type);
			Table<String, Variant> params;
			params.set("stale", 1);
			Error params_err = p_store.get_creation_params(p_id, params);
			out += std::to_string(type_err) + " '" + str(type) + "' " + std::to_string(params_err) + " {";
			for (const String *key = params.next(nullptr); key; key = params.next(key))
				out += str(*key) + "=" + str(params.getptr(*key)->get_string()) + ";";
			out += "}\n";
		}
		if (p_in_transaction) {
			EXPECT_EQ(p_client.transaction_end(), OK);
		}
		for (const std::string &message : report_messages())
			out += message + "\n";
		take_reports();
		return out;
	}
};

// Inside a transaction a load's reads are answered from the row kept by the
// type lookup, which notes creation parameters of none without copying them
// and finds a type among the names read lately. Whatever the row's columns
// hold, the answers and reports are those of reading the database afresh,
// also through a client that cannot lend its columns.
TEST_F(KeptRowTest, AKeptRowAnswersAsTheDatabaseDoes) {
	IAPIRef with_one = make_object({});
	stored(with_one)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM | IAPI::PropertyInfo::USAGE_DATABASE);
	ASSERT_EQ(store->save(with_one, "/with_one"), OK);
	std::string one_param = "x'" + rows_of(db_file, "SELECT hex(creation_params) FROM objects")[0] + "'";
	ObjID id = save_new("/row");
	LendlessClient lendless_client(String::from_utf8(db_file.c_str()));
	IAPI_DB_SQL lendless(&lendless_client);
	struct Case {
		std::string type; // SQL of the type column
		std::string params; // and of the creation parameters
		const char *first_answer; // where the answer is known
	};
	const Case cases[] = {
		{ "'StoredObject'", "x'0100000000'", "0 'StoredObject' 0 {}" },
		{ "'StoredObject'", one_param, "0 'StoredObject' 0 {size=10;}" },
		{ "'StoredObject'", "x'0100000001'", nullptr },
		{ "'StoredObject'", "x'01000000'", nullptr },
		{ "'StoredObject'", "x''", nullptr },
		{ "'StoredObject'", "NULL", nullptr },
		{ "'StoredObject'", "'text'", nullptr },
		{ "CAST(x'5374C3B67265' AS TEXT)", "x'0100000000'", "0 'St\xC3\xB6re' 0 {}" },
		{ "CAST(x'41E942' AS TEXT)", "x'0100000000'", nullptr },
		{ "'S' || char(0) || 'x'", "x'0100000000'", nullptr },
		{ "x'53746F726564'", "x'0100000000'", nullptr },
		{ "''", "x'0100000000'", nullptr },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type + ", " + c.params);
		std::string sql = "UPDATE objects SET type = " + c.type + ", creation_params = " + c.params + " WHERE id = " + std::to_string(id);
		ASSERT_TRUE(exec_sql(db_file, sql.c_str()));
		std::string fresh = answers(*store, *client, id, false);
		if (c.first_answer) {
			EXPECT_EQ(fresh.substr(0, fresh.find('\n')), c.first_answer);
		}
		EXPECT_EQ(answers(*store, *client, id, true), fresh);
		EXPECT_EQ(answers(lendless, lendless_client, id, true), fresh);
	}
}

TEST_F(IAPIDBSQLTest, SetPathMovesToFreePathsOnly) {
	ObjID a = save_new("/a");
	ObjID b = save_new("/b");
	EXPECT_EQ(store->set_path(a, "free/"), OK);
	EXPECT_EQ(str(store->get_path(a)), "/free");
	EXPECT_EQ(store->set_path(a, "/free"), OK);
	expect_no_reports();

	EXPECT_EQ(store->set_path(a, "/b"), ERR_ALREADY_EXISTS);
	expect_single_report(STORE_FILE, "Condition ' holder.get_int()!=p_id ' failed. returned: ERR_ALREADY_EXISTS");
	EXPECT_EQ(str(store->get_path(a)), "/free");
	EXPECT_EQ(str(store->get_path(b)), "/b");

	EXPECT_EQ(store->set_path(99, "/c"), ERR_DOES_NOT_EXIST);
	expect_single_report(STORE_FILE, "Condition ' get_path(p_id).empty() ' failed. returned: ERR_DOES_NOT_EXIST");
	EXPECT_EQ(store->set_path(a, " "), ERR_INVALID_PARAMETER);
	expect_single_report(STORE_FILE, "Condition ' path.empty() ' failed. returned: ERR_INVALID_PARAMETER");
}

TEST_F(IAPIDBSQLTest, AnExistingDatabaseKeepsItsRows) {
	ObjID id = save_new("/kept", 4);
	SQL_Client_SQLite other_client(String::from_utf8(db_file.c_str()));
	IAPI_DB_SQL other(&other_client);
	EXPECT_EQ(other.get_ID("/kept"), id);
	EXPECT_EQ(IAPI_DB::get_singleton(), &other);
	expect_no_reports();
}

TEST_F(IAPIDBSQLTest, CorruptStoredDataIsReportedAsAFailedLoad) {
	ObjID id = save_new("/a", 3);
	ASSERT_TRUE(exec_sql(db_file, "UPDATE objects SET data = x'0C000000'"));
	IAPIRef obj = make_object({});
	EXPECT_EQ(store->load(obj, id), ERR_FILE_CORRUPT);
	ASSERT_FALSE(reports().empty());
	EXPECT_EQ(reports().back().message, "Condition ' err!=OK ' failed. returned: err");
	take_reports();
	EXPECT_EQ(obj->get_ID(), OBJ_INVALID_ID);
}

} // namespace
