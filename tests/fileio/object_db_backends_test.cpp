#include <memory>

#include "fileio/object_db_backends.h"
#include "fileio/object_db_test_support.h"

// What every object-database back end does alike, run against each.

namespace {

template <class Backend>
class ObjectDBBackendTest : public ObjectDBTest {
protected:
	std::unique_ptr<OpenStore> open;

	void SetUp() override {
		ObjectDBTest::SetUp();
		reopen();
	}
	void TearDown() override {
		open.reset();
		ObjectDBTest::TearDown();
	}

	// A new store over what the previous one wrote.
	void reopen() {
		open.reset();
		open.reset(Backend::open(tmp.get()));
	}
	IAPI_DB *store() { return open->get(); }
};

typedef ::testing::Types<FileBackend, SQLiteBackend> Backends;

class BackendNames {
public:
	template <class T>
	static std::string GetName(int) { return std::is_same<T, FileBackend>::value ? "File" : "SQLite"; }
};

TYPED_TEST_SUITE(ObjectDBBackendTest, Backends, BackendNames);

// A saved object keeps its id when saved again, and a store opened later
// finds it by path and id, with its type, creation parameters and state.
TYPED_TEST(ObjectDBBackendTest, SavedObjectsOutliveTheirStore) {
	IAPIRef obj = make_object({ { "name", String::from_utf8("caf\xC3\xA9") }, { "count", 3 }, { "pos", Vector3(1, 2, 3) } });
	stored(obj)->add("size", 10, IAPI::PropertyInfo::USAGE_CREATION_PARAM);
	ASSERT_EQ(this->store()->save(obj, "/things/one"), OK);
	ObjID id = obj->get_ID();
	EXPECT_NE(id, OBJ_INVALID_ID);
	ASSERT_EQ(this->store()->save(obj, "/things/one"), OK);
	EXPECT_EQ(obj->get_ID(), id);

	this->reopen();
	EXPECT_EQ(this->store()->get_ID("/things/one"), id);
	EXPECT_EQ(str(this->store()->get_path(id)), "/things/one");
	String type;
	EXPECT_EQ(this->store()->get_type(id, type), OK);
	EXPECT_EQ(str(type), "StoredObject");
	Table<String, Variant> params;
	EXPECT_EQ(this->store()->get_creation_params(id, params), OK);
	EXPECT_EQ(params.size(), 1);
	EXPECT_EQ(params.get("size").get_int(), 10);

	IAPIRef copy = make_object({});
	ASSERT_EQ(this->store()->load(copy, id), OK);
	EXPECT_EQ(copy->get_ID(), id);
	stored(obj)->properties.pop_back(); // a creation parameter, not state
	EXPECT_EQ(state_of(copy), state_of(obj));
	this->expect_no_reports();
}

// Objects saved under their own paths get ids of their own; an object saved
// under a new path is no longer found under the old one; a path never saved
// has no id.
TYPED_TEST(ObjectDBBackendTest, PathsNameOneObjectEach) {
	IAPIRef first = make_object({ { "value", 1 } });
	IAPIRef second = make_object({ { "value", 2 } });
	ASSERT_EQ(this->store()->save(first, "/a"), OK);
	ASSERT_EQ(this->store()->save(second, "/b"), OK);
	EXPECT_NE(first->get_ID(), second->get_ID());
	ASSERT_EQ(this->store()->save(first, "/moved"), OK);

	this->reopen();
	EXPECT_EQ(this->store()->get_ID("/a"), -1);
	EXPECT_EQ(this->store()->get_ID("/moved"), first->get_ID());
	EXPECT_EQ(this->store()->get_ID("/b"), second->get_ID());
	EXPECT_EQ(this->store()->get_ID("/never"), -1);
	IAPIRef copy = make_object({});
	ASSERT_EQ(this->store()->load(copy, second->get_ID()), OK);
	EXPECT_EQ(copy->get("value").get_int(), 2);
	this->expect_no_reports();
}

} // namespace
