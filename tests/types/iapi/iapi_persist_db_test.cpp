/*
 * Checks how the persistence manager saves and loads objects: when loads share an object, how
 * often object and store are asked, what failures return, and which store the settings select.
 * PersistDBTest places a CountingDB between the manager and a SQL store on a temporary SQLite
 * file, so tests can count the reads that pass through. Tests save objects first, often reset the
 * counters, and then load by id or path. LoadDBTest instead lets load_db() open the store that
 * GlobalVars describes.
 */
#include "fileio/iapi_db_file.h"
#include "fileio/iapi_db_sql.h"
#include "fileio/object_db_test_support.h"
#include "fileio/object_db_types.h"
#include "fileio/sql_client_sqlite.h"
#include "fileio/sqlite_test_support.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iobj_on_demand.h"

namespace {

const char *PERSIST_FILE = "types/iapi/iapi_persist.cpp";

// Passes everything to the SQL store and counts the reads the manager makes.
class CountingDB : public IAPI_DB {
	// Not owned: the fixture frees the inner store itself, after this wrapper.
	IAPI_DB *inner;

public:
	// Each counter goes up before the call is forwarded, so reads that fail are counted too.
	int types = 0;
	int params = 0;
	int loads = 0;

	Error save(const IAPIRef &p_iapi, String p_path) override { return inner->save(p_iapi, p_path); }
	Error load(const IAPIRef &p_iapi, ObjID p_id) override {
		loads++;
		return inner->load(p_iapi, p_id);
	}
	Error get_type(ObjID p_id, String &r_type) override {
		types++;
		return inner->get_type(p_id, r_type);
	}
	ObjID get_ID(String p_path) override { return inner->get_ID(p_path); }
	String get_path(ObjID p_id) override { return inner->get_path(p_id); }
	Error set_path(ObjID p_id, String p_path) override { return inner->set_path(p_id, p_path); }
	Error get_creation_params(ObjID p_id, Table<String, Variant> &r_params) override {
		params++;
		return inner->get_creation_params(p_id, r_params);
	}
	Error get_listing(List<ListingElement> *r_list, int p_type, String p_filter, bool p_exact) override { return inner->get_listing(r_list, p_type, p_filter, p_exact); }

	explicit CountingDB(IAPI_DB *p_inner) :
			inner(p_inner) {}
};

// A bag that counts how often it is asked for its property list and for
// its persisted type name.
class ListingCountingBag : public PropertyBag {
public:
	// The counters are mutable because the overrides that raise them are const.
	mutable int listings = 0;
	mutable int types = 0;

	void get_property_list(List<PropertyInfo> *p_list) const override {
		listings++;
		PropertyBag::get_property_list(p_list);
	}
	String persist_as() const override {
		types++;
		return PropertyBag::persist_as();
	}
};

class PersistDBTest : public ObjectDBTest {
protected:
	// The three objects form a chain: db forwards to store, and store works through client. They
	// are created in this order and freed in reverse.
	SQL_Client_SQLite *client = nullptr;
	IAPI_DB_SQL *store = nullptr;
	CountingDB *db = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		// Registered with true, SharedObject is the type for which loads of one id share an object
		// as long as it lives.
		persist->register_type("SharedObject", SharedObject::create, true);
		client = memnew(SQL_Client_SQLite(path("objects.db")));
		store = memnew(IAPI_DB_SQL(client));
		db = memnew(CountingDB(store));
		persist->set_db(db);
	}
	void TearDown() override {
		// The manager has to let go of the database before it is deleted, or it would keep a
		// dangling pointer.
		persist->set_db(nullptr);
		memdelete(db);
		memdelete(store);
		memdelete(client);
		ObjectDBTest::TearDown();
	}

	ObjID save_new(IAPIRef p_obj, const char *p_path) {
		// A fatal ASSERT cannot be used in a function that returns a value, so a failed save is
		// recorded and the test goes on.
		EXPECT_EQ(persist->save(p_path, p_obj), OK);
		return p_obj->get_ID();
	}
	// The object dies when this returns, so a later load has to fetch its value from the store.
	ObjID save_shared(const char *p_path, int p_value) {
		IAPIRef obj(memnew(SharedObject));
		obj->set("value", p_value);
		return save_new(obj, p_path);
	}
	void reset_counts() { db->types = db->params = db->loads = 0; }
};

TEST_F(PersistDBTest, ASingletonTypeIdLoadsOnceWhileItsObjectLives) {
	ObjID id = save_shared("/tex/a", 5);
	reset_counts();
	IAPIRef first = persist->load(id);
	IAPIRef second = persist->load(id);
	ASSERT_FALSE(first.is_null());
	EXPECT_EQ(first.get_shared(), second.get_shared());
	// Just the two references held here are counted. The manager's cache adds none, so it does not
	// keep the object alive by itself.
	EXPECT_EQ(first.get_shared()->refcount, 2);
	EXPECT_EQ(first->get("value").get_int(), 5);
	EXPECT_EQ(db->loads, 1);
	EXPECT_EQ(db->params, 1);

	// Once both references are gone the object is freed, and the next load of the same id must go
	// to the store again.
	first.unref();
	second.unref();
	IAPIRef again = persist->load(id);
	ASSERT_FALSE(again.is_null());
	EXPECT_EQ(db->loads, 2); // a new object, loaded anew
	expect_no_reports();
}

// A save walks the property list for the dependencies, the creation
// parameters and the data, and names the type for the row and the data: the
// object is asked for each once per save, and the rows hold what each walk
// finds.
TEST_F(PersistDBTest, ASaveAsksForThePropertyListOnce) {
	ListingCountingBag *bag = memnew(ListingCountingBag);
	IAPIRef object(bag);
	// With both flags "size" is written to the creation parameters and to the data. "name" has
	// default usage and goes to the data only, which is why a single parameter is found below.
	bag->add("size", 3, IAPI::PropertyInfo::USAGE_DATABASE | IAPI::PropertyInfo::USAGE_CREATION_PARAM);
	bag->add("name", "first");
	ObjID id = save_new(object, "/bags/a");
	EXPECT_EQ(bag->listings, 1);
	EXPECT_EQ(bag->types, 1);
	bag->set("name", "second");
	// An empty path keeps the path the object was saved under: the query below still finds the row
	// at /bags/a.
	EXPECT_EQ(persist->save("", object), OK);
	EXPECT_EQ(bag->listings, 2) << "the next save asks anew";
	EXPECT_EQ(bag->types, 2) << "the next save asks anew";
	EXPECT_EQ(rows_of(str(path("objects.db")), "SELECT type FROM objects WHERE path='/bags/a'"), std::vector<std::string>({ "IAPI" }));

	Table<String, Variant> params;
	EXPECT_EQ(store->get_creation_params(id, params), OK);
	EXPECT_EQ(params.size(), 1);
	EXPECT_EQ(params.get("size").get_int(), 3);
	ListingCountingBag *copy = memnew(ListingCountingBag);
	IAPIRef loaded(copy);
	// Calling the store directly fills an object made here, so the manager's type lookup and cache
	// play no part.
	EXPECT_EQ(store->load(loaded, id), OK);
	EXPECT_EQ(copy->get("size").get_int(), 3);
	EXPECT_EQ(copy->get("name").get_string(), String("second"));
	expect_no_reports();
}

// A bag that counts the reads of its properties; its dependency walk or its
// serialize may be replaced, as a subclass (or a script) may do.
class ReadCountingBag : public PropertyBag {
public:
	enum Kind {
		OWN, // IAPI's walk and serialize
		OWN_LIST, // a walk of its own: the first property's reference only
		OWN_DATA, // a serialize of its own, which reads nothing
	};
	Kind kind = OWN;
	// Holds the names in the order they were read, repeats included, so a property read twice
	// shows up as two entries.
	mutable std::vector<std::string> reads;

	Variant get(String p_path) const override {
		reads.push_back(str(p_path));
		return PropertyBag::get(p_path);
	}
	void get_dependency_list(List<ObjID> *p_list) const override {
		if (kind != OWN_LIST)
			return PropertyBag::get_dependency_list(p_list);
		// Takes the value straight from the bag and not through get(), so this walk leaves no
		// trace in reads. It needs the first property to hold a valid object reference.
		p_list->push_back(properties[0].value.get_IOBJ()->get_ID());
	}
	Error serialize(Serializer *p_serializer, int p_usage_flags) override {
		if (kind != OWN_DATA)
			return PropertyBag::serialize(p_serializer, p_usage_flags);
		p_serializer->add_string("IAPI");
		p_serializer->add_string("");
		return OK;
	}
};

// A save reads each property once where the object's walk and serialize are
// IAPI's own: the walk takes its ids from the values serialize reads. The
// rows are what the walk finds either way.
TEST_F(PersistDBTest, ASaveReadsEachPropertyOnce) {
	IAPIRef a(make_object({}));
	IAPIRef b(make_object({}));
	save_new(a, "/a");
	save_new(b, "/b");
	std::string ids = std::to_string(a->get_ID()) + "," + std::to_string(b->get_ID());
	// With OWN, serialize reads "first" and "size", and the walk adds only "network", which is not
	// saved to the database but still counts as a dependency. With OWN_LIST the walk reads nothing
	// through get() and reports a alone, so "network" is never read. With OWN_DATA serialize
	// yields no values to reuse, so the walk reads all three itself.
	struct Case {
		ReadCountingBag::Kind kind;
		std::vector<std::string> reads;
		std::string dependencies;
	} cases[] = {
		{ ReadCountingBag::OWN, { "first", "size", "network" }, ids },
		{ ReadCountingBag::OWN_LIST, { "first", "size" }, std::to_string(a->get_ID()) },
		{ ReadCountingBag::OWN_DATA, { "first", "size", "network" }, ids },
	};
	for (const Case &c : cases) {
		ReadCountingBag *bag = memnew(ReadCountingBag);
		IAPIRef object(bag);
		bag->kind = c.kind;
		bag->add("first", IObjRef(a));
		bag->add("size", 3);
		bag->add("network", IObjRef(b), IAPI::PropertyInfo::USAGE_NETWORK);
		ObjID id = save_new(object, "/bags/a");
		EXPECT_EQ(bag->reads, c.reads) << c.kind;
		// The ids are joined by rowid into one string such as "1,2", so a single comparison covers
		// both the ids and their order.
		std::vector<std::string> rows = rows_of(str(path("objects.db")), ("SELECT group_concat(depends_id) FROM (SELECT depends_id FROM dependencies WHERE id=" + std::to_string(id) + " ORDER BY rowid)").c_str());
		EXPECT_EQ(rows, std::vector<std::string>({ c.dependencies })) << c.kind;
	}
	expect_no_reports();
}

TEST_F(PersistDBTest, OtherTypesLoadANewObjectEachTime) {
	ObjID id = save_new(make_object({ { "value", 1 } }), "/plain");
	IAPIRef first = persist->load(id);
	// The object was saved as "/plain". A missing leading slash and an extra one at the end must
	// still lead to the same row.
	IAPIRef second = persist->load("plain/");
	ASSERT_FALSE(first.is_null());
	ASSERT_FALSE(second.is_null());
	EXPECT_NE(first.get_shared(), second.get_shared());
	EXPECT_EQ(second->get_ID(), id);
	EXPECT_EQ(second->get("value").get_int(), 1);
	expect_no_reports();
}

TEST_F(PersistDBTest, LoadingIntoAnInstance) {
	ObjID id = save_shared("/tex/b", 7);
	// This object is not a SharedObject. The manager compares the stored type with the instance
	// and refuses a mismatch with an empty reference.
	IAPIRef wrong = make_object({});
	EXPECT_TRUE(persist->load(id, wrong).is_null());
	expect_single_report(PERSIST_FILE, "Condition ' !p_instance->is_type(type) ' failed. returned: IAPIRef()");

	IAPIRef instance(memnew(SharedObject));
	// The given instance is filled in place and returned, so no second object is made.
	IAPIRef res = persist->load(id, instance);
	EXPECT_EQ(res.get_shared(), instance.get_shared());
	EXPECT_EQ(instance->get("value").get_int(), 7);
	// Not cached: a load without an instance makes its own object.
	IAPIRef own = persist->load(id);
	EXPECT_NE(own.get_shared(), instance.get_shared());
	expect_no_reports();
}

TEST_F(PersistDBTest, ACachedObjectThatChangedItsIdIsNotHandedOutForTheOldOne) {
	ObjID a = save_shared("/tex/a", 1);
	ObjID b = save_shared("/tex/b", 2);
	IAPIRef cached = persist->load(a);
	// Loading b into the object cached for a changes its id, while the cache still leads from a to
	// it. The manager has to compare the id of a cached object with the one asked for, or the next
	// load would hand out b's value 2 for a.
	ASSERT_FALSE(persist->load(b, cached).is_null()); // now it holds b
	IAPIRef res = persist->load(a);
	ASSERT_FALSE(res.is_null());
	EXPECT_NE(res.get_shared(), cached.get_shared());
	EXPECT_EQ(res->get("value").get_int(), 1);
	expect_no_reports();
}

TEST_F(PersistDBTest, FailuresGiveAnEmptyReference) {
	EXPECT_TRUE(persist->load("/unknown").is_null());
	expect_single_report(PERSIST_FILE, "Condition ' err!=OK ' failed. returned: res");

	ObjID id = save_new(make_object({}), "/x");
	// Changes the row behind the manager's back. No WHERE is needed as the database holds this one
	// object.
	ASSERT_EQ(client->query("UPDATE objects SET type='Unregistered'"), OK);
	EXPECT_TRUE(persist->load(id).is_null());
	expect_single_report(PERSIST_FILE, "Condition ' !type_info_table.has(type) ' failed. returned: res");

	// The type is a known one again, so the load gets past the lookup and fails on the data, a
	// single zero byte.
	ASSERT_EQ(client->query("UPDATE objects SET type='StoredObject', data=x'00'"), OK);
	EXPECT_TRUE(persist->load(id).is_null());
	ASSERT_FALSE(reports().empty());
	// The layers below may report the same failure first, so only the last report, the manager's
	// own, is compared.
	EXPECT_EQ(reports().back().message, "Condition ' err!=OK ' failed. returned: IAPIRef()");
	take_reports();
}

TEST_F(PersistDBTest, WithoutADatabase) {
	persist->set_db(nullptr);
	EXPECT_EQ(persist->save("/a", make_object({})), ERR_UNCONFIGURED);
	expect_single_report(PERSIST_FILE, "Condition ' !db ' failed. returned: ERR_UNCONFIGURED");
	EXPECT_TRUE(persist->load("/a").is_null());
	expect_single_report(PERSIST_FILE, "Condition ' !db ' failed. returned: IAPIRef()");
}

TEST_F(PersistDBTest, ObjectsReferringToEachOtherLoadWithoutEndlessRecursion) {
	IAPIRef a = make_object({});
	// A reference can be saved only once its target has an id, so a cycle takes three saves: a
	// alone, b pointing to a, then a again pointing to b.
	ObjID id_a = save_new(a, "/a");
	IAPIRef b = make_object({ { "other", IObjRef(a) } });
	save_new(b, "/b");
	a->set("other", IObjRef(b));
	ASSERT_EQ(persist->save("", a), OK);
	a->set("other", Variant()); // no reference cycle left in memory
	b->set("other", Variant());

	IAPIRef loaded = persist->load(id_a);
	ASSERT_FALSE(loaded.is_null());
	// Loading a loads b, and b asks for a while a is still being loaded. The manager refuses that
	// inner request with a report and an empty reference, so the chain ends at b and the outer
	// load succeeds.
	expect_single_report(PERSIST_FILE, "Condition ' is_loading(p_id) ' failed. returned: IAPIRef()");
	IAPIRef loaded_b = loaded->get("other").get_IOBJ();
	ASSERT_FALSE(loaded_b.is_null());
	EXPECT_TRUE(IAPIRef(loaded_b->get("other").get_IOBJ()).is_null());
}

TEST_F(PersistDBTest, OnDemandReferencesLoadOnce) {
	ObjID a = save_shared("/tex/a", 1);
	ObjID b = save_new(make_object({ { "value", 2 } }), "/b");
	reset_counts();
	// Holds just the id until get() is called. The object b is of a type the manager does not
	// share, so getting the same pointer twice shows that the holder itself keeps the loaded
	// object.
	IObjOnDemand on_demand(b);
	IObjRef first = on_demand.get();
	IObjRef second = on_demand.get();
	ASSERT_FALSE(first.is_null());
	EXPECT_EQ(first.get_shared(), second.get_shared());
	EXPECT_EQ(db->loads, 1);

	// A new id makes the holder drop what it had loaded, so the next get() causes the second load.
	on_demand.set_ID(a);
	IAPIRef shared = on_demand.get();
	ASSERT_FALSE(shared.is_null());
	EXPECT_EQ(shared->get("value").get_int(), 1);
	EXPECT_EQ(db->loads, 2);

	// A failed load is not tried again.
	IObjOnDemand missing(99);
	EXPECT_TRUE(missing.get().is_null());
	take_reports();
	EXPECT_TRUE(missing.get().is_null());
	// One type lookup each for b, a and the unknown 99 makes three. A retry by the second get()
	// would have made it four.
	EXPECT_EQ(db->types, 3);
	expect_no_reports();

	// Without an id there is nothing to look up: the default id -1 is reported and no load is
	// attempted.
	EXPECT_TRUE(IObjOnDemand().get().is_null());
	expect_single_report("types/iapi/iobj_on_demand.cpp", "Condition ' objid==-1 ' failed. returned: IObjRef()");
}

class LoadDBTest : public ObjectDBTest {
protected:
	GlobalVars *settings = nullptr;

	void SetUp() override {
		ObjectDBTest::SetUp();
		register_object_db_types(); // as set-up does
		settings = memnew(GlobalVars);
		// The store names used below are relative, and this setting places them in the temporary
		// directory: "store.db" becomes tmp/store.db.
		settings->set("path/resources", String::from_utf8(tmp.get().c_str()));
	}
	void TearDown() override {
		memdelete(settings);
		ObjectDBTest::TearDown();
	}

	// Saves and loads one object through whatever database is open.
	void expect_working_db() {
		IAPIRef obj = make_object({ { "value", 3 } });
		// A failed ASSERT leaves only this helper; the calling test carries on after it.
		ASSERT_EQ(persist->save("/probe", obj), OK);
		IAPIRef copy = persist->load("/probe");
		ASSERT_FALSE(copy.is_null());
		EXPECT_EQ(copy->get("value").get_int(), 3);
	}
};

TEST_F(LoadDBTest, TheSettingChoosesTheStore) {
	settings->set("sqlite_db_file", "store.db");
	// Only the file name was set; the type is still the default "sqlite", which selects the SQL
	// store.
	persist->load_db();
	EXPECT_NE(dynamic_cast<IAPI_DB_SQL *>(persist->get_db()), nullptr);
	expect_working_db();
	EXPECT_TRUE(path_exists(tmp / "store.db"));

	mkdir((tmp / "objs").c_str(), 0700);
	settings->set("iapi_db_type", "local");
	settings->set("local_db_path", "objs");
	persist->load_db();
	EXPECT_NE(dynamic_cast<IAPI_DB_File *>(persist->get_db()), nullptr);
	// The singleton must move on with the manager, or code that uses it would still talk to the
	// earlier store.
	EXPECT_EQ(IAPI_DB::get_singleton(), persist->get_db());
	expect_working_db();
	// The probe is the only object saved in this store, and it appears as the entry "0" in the
	// directory.
	EXPECT_TRUE(path_exists(tmp / "objs/0"));

	IAPI_DB *current = persist->get_db();
	// A type that names neither store leaves the open database in place, and does so without a
	// report.
	settings->set("iapi_db_type", "none");
	persist->load_db();
	EXPECT_EQ(persist->get_db(), current);
	expect_no_reports();
}

} // namespace
