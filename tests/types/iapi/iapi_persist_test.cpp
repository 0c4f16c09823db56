/*
 * Drives an IAPI_Persist through type registration, object creation, type listing, a refused
 * second manager and its own destruction, comparing results and the exact error reports. The main
 * fixture swaps in a mutex that counts its depth, and one create function copies its arguments and
 * the current depth into a shared Creation record, so a test can tell whether the lock was held
 * during the call. A second fixture leaves the mutex out and covers the manager running unlocked.
 */
#include <algorithm>
#include <new>

#include "os/mutex.h"
#include "types/iapi/iapi_test_support.h"

namespace {

const char *PERSIST_FILE = "types/iapi/iapi_persist.cpp";

// A mutex that counts how deeply it is held; installed as the platform's
// mutex for one test and then the previous one is put back.
class CountingMutex : public Mutex {
	static Mutex *create_counting() { return memnew(CountingMutex); }

public:
	// Shared by all instances, so the counts outlive a test unless Installed resets them.
	static inline int depth = 0;
	static inline int locks = 0;

	void lock() override {
		depth++;
		locks++;
	}
	void unlock() override { depth--; }
	// Always succeeds and counts like lock, so a matching unlock brings the depth back to 0.
	bool try_lock() override {
		lock();
		return true;
	}

	class Installed {
		CreateFunc previous;

	public:
		Installed() :
				previous(create_func) {
			create_func = create_counting;
			depth = 0;
			locks = 0;
		}
		~Installed() { create_func = previous; }
	};
};

// The -1 defaults mark values that no creation has filled in; size_param also becomes -1 when the
// parameters had no "size".
struct Creation {
	std::string type;
	int size_param = -1;
	int lock_depth = -1;
};

Creation last_creation;

IAPIRef create_property_object(const String &p_type, const Table<String, Variant> &p_params) {
	last_creation.type = p_type.utf8().get_data();
	last_creation.size_param = p_params.has("size") ? p_params.get("size").get_int() : -1;
	// Read during the callback itself: 1 means the caller held the lock once, 0 that it held none.
	last_creation.lock_depth = CountingMutex::depth;
	return IAPIRef(memnew(PropertyObject));
}

// A create function that yields nothing; the manager passes the null reference on without a
// report.
IAPIRef create_nothing(const String &p_type, const Table<String, Variant> &p_params) {
	return IAPIRef();
}

std::vector<std::string> names_of(const List<String> &p_list) {
	std::vector<std::string> out;
	for (const List<String>::Iterator *E = p_list.begin(); E; E = E->next())
		out.push_back(E->get().utf8().get_data());
	return out;
}

// The mutex member is destroyed after TearDown has deleted the manager, so the previous create
// function returns only when the manager is gone.
class IAPIPersistTest : public PersistTest {
protected:
	CountingMutex::Installed mutex; // before the manager: it takes the mutex at construction
};

TEST_F(IAPIPersistTest, InstalledAsTheOwnerOfTheRecords) {
	EXPECT_EQ(IAPI_Persist::get_singleton(), persist);
	EXPECT_EQ(IObjOwner::get_singleton(), persist);
}

TEST_F(IAPIPersistTest, InstanceTypeCallsTheCreateFunctionUnderTheLock) {
	persist->register_type("Shape", create_property_object, false);
	Table<String, Variant> params;
	params.set("size", Variant(4));

	IAPIRef obj = persist->instance_type("Shape", params);
	ASSERT_FALSE(obj.is_null());
	// One reference remains, the returned one; those made on the way out of the callback have been
	// released.
	EXPECT_EQ(obj.get_shared()->refcount, 1);
	EXPECT_EQ(last_creation.type, "Shape");
	EXPECT_EQ(last_creation.size_param, 4);
	// Depth 1 was recorded inside the callback and depth 0 is read after the return, so the lock
	// covers the creation and is then released.
	EXPECT_EQ(last_creation.lock_depth, 1);
	EXPECT_EQ(CountingMutex::depth, 0);

	persist->register_type("Broken", create_nothing, false);
	EXPECT_TRUE(persist->instance_type("Broken").is_null());
	expect_no_reports();
}

TEST_F(IAPIPersistTest, FirstRegistrationOfANameStays) {
	IAPI::MethodInfo params("create");
	params.parameters.push_back(IAPI::MethodInfo::ParamInfo(Variant::INT, "size"));
	persist->register_type("Shape", create_property_object, true, params);
	// Uses the other create function, so an overwritten entry would show up as a null object
	// below.
	persist->register_type("Shape", create_nothing, false);
	expect_single_report(PERSIST_FILE, "Condition ' type_info_table.has(p_type) ' failed.");

	EXPECT_FALSE(persist->instance_type("Shape").is_null());
	IAPI::MethodInfo hints = persist->get_creation_param_hints("Shape");
	EXPECT_TRUE(hints.name == "create");
	ASSERT_EQ(hints.parameters.size(), 1);
	EXPECT_TRUE(hints.parameters[0].name == "size");
	EXPECT_EQ(CountingMutex::depth, 0);
	// Without this, a depth of 0 would also hold if the counting mutex had never been used.
	EXPECT_GT(CountingMutex::locks, 0);
}

TEST_F(IAPIPersistTest, UnregisteredTypesAreReported) {
	EXPECT_TRUE(persist->instance_type("Missing").is_null());
	expect_single_report(PERSIST_FILE, "Condition ' !type_info_table.has(p_type) ' failed. returned: IAPIRef()");
	EXPECT_TRUE(persist->get_creation_param_hints("Missing").name.empty());
	expect_single_report(PERSIST_FILE, "Condition ' !type_info_table.has(p_type) ' failed. returned: IAPI::MethodInfo()");
	EXPECT_EQ(CountingMutex::depth, 0); // released on the failure path too
}

TEST_F(IAPIPersistTest, RegisteredTypesAreSortedAndSuppliersListed) {
	List<String> list;
	persist->get_registered_types(&list);
	EXPECT_TRUE(list.empty());

	// Registered out of alphabetical order, so the sorted result below cannot come from the order
	// of registration. The last argument names the type this one supplies.
	persist->register_type("Texture_GL", create_property_object, true, IAPI::MethodInfo(), "Texture");
	persist->register_type("Mesh", create_property_object, true);
	persist->register_type("Texture", create_property_object, true);
	persist->register_type("Texture_Soft", create_property_object, true, IAPI::MethodInfo(), "Texture");

	// Must be gone afterwards: the call replaces the contents of the list instead of adding to
	// them.
	list.push_back("stale");
	persist->get_registered_types(&list);
	EXPECT_EQ(names_of(list), std::vector<std::string>({ "Mesh", "Texture", "Texture_GL", "Texture_Soft" }));

	persist->get_suppliers("Texture", &list);
	std::vector<std::string> suppliers = names_of(list);
	std::sort(suppliers.begin(), suppliers.end()); // table order is not specified
	// "Texture" was registered without naming a supplied type, yet it is listed as a supplier of
	// itself.
	EXPECT_EQ(suppliers, std::vector<std::string>({ "Texture", "Texture_GL", "Texture_Soft" }));
	persist->get_suppliers("Mesh", &list);
	EXPECT_EQ(names_of(list), std::vector<std::string>({ "Mesh" }));
	// An unknown type gives an empty list without a report, unlike instance_type.
	persist->get_suppliers("Sound", &list);
	EXPECT_TRUE(list.empty());
	expect_no_reports();
}

TEST_F(IAPIPersistTest, LoadWithoutADatabaseFails) {
	EXPECT_TRUE(persist->load(3).is_null());
	expect_single_report(PERSIST_FILE, "Condition ' !db ' failed. returned: IAPIRef()");
}

TEST_F(IAPIPersistTest, SecondManagerIsRefusedAndLeavesTheFirstInstalled) {
	IAPI_Persist *second = memnew(IAPI_Persist);
	// Two reports, because the owner singleton and the manager singleton each refuse the newcomer.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' singleton && singleton!=this ' failed.", "Condition ' IAPI_Persist::singleton && IAPI_Persist::singleton!=this ' failed." }));
	// Clears the expected reports, so the check at the end also covers deleting the second
	// manager.
	take_reports();
	memdelete(second);
	EXPECT_EQ(IAPI_Persist::get_singleton(), persist);
	EXPECT_EQ(IObjOwner::get_singleton(), persist);

	// The first manager still hands out records.
	IAPIRef obj(memnew(PropertyObject));
	EXPECT_FALSE(obj.is_null());
	expect_no_reports();
}

TEST_F(IAPIPersistTest, DestroyingTheManagerReportsLiveReferences) {
	PropertyObject *obj = memnew(PropertyObject);
	obj->id = 42;
	// The reference must never run again once its record is gone, so it
	// lives in raw storage and is abandoned, not destroyed.
	alignas(IAPIRef) unsigned char storage[sizeof(IAPIRef)];
	new (storage) IAPIRef(obj);

	memdelete(persist);
	// TearDown skips its own delete when this is null.
	persist = nullptr;
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "IAPIRef still alive: IAPI:42\n", "*CRITICAL* IAPI_Persist uninitialized before all IAPIRefs were destroyed! *CRITICAL*" }));
	take_reports();
	// The abandoned reference will not free the object, so it is deleted by hand.
	memdelete(obj);
}

// Derives from EngineTest because PersistTest would build a manager in SetUp and discard the very
// reports checked here.
class IAPIPersistWithoutMutexTest : public EngineTest {};

TEST_F(IAPIPersistWithoutMutexTest, WorksUnlockedWhenThePlatformHasNoMutex) {
	// Without a create function this returns null and leaves a report, which is taken before the
	// manager is built.
	Mutex *probe = Mutex::create();
	if (probe) {
		memdelete(probe);
		GTEST_SKIP() << "a platform mutex is registered in this process";
	}
	take_reports();
	IAPI_Persist *persist = memnew(IAPI_Persist);
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' !create_func ' failed. returned: 0", "THREAD_SAFE defined, but no default mutex type" }));
	take_reports();
	persist->register_type("Shape", create_property_object, false);
	EXPECT_FALSE(persist->instance_type("Shape").is_null());
	expect_no_reports();
	memdelete(persist);
}

} // namespace
