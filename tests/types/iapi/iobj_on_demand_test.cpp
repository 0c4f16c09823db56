/*
 * Checks when an IObjOnDemand tries to load the object its id names. The manager of the fixture
 * has no database, so an attempt with a valid id fails with a report, and the presence or absence
 * of that report shows whether get tried at all.
 */
#include "types/iapi/iapi_test_support.h"
#include "types/iapi/iobj_on_demand.h"

namespace {

const char *ON_DEMAND_FILE = "types/iapi/iobj_on_demand.cpp";

class IObjOnDemandTest : public PersistTest {};

TEST_F(IObjOnDemandTest, WithoutAnIdNothingLoads) {
	IObjOnDemand none;
	EXPECT_EQ(none.get_ID(), OBJ_INVALID_ID);
	EXPECT_FALSE(none.is_valid());
	EXPECT_TRUE(none.get().is_null());
	expect_single_report(ON_DEMAND_FILE, "Condition ' objid==-1 ' failed. returned: IObjRef()");
	// Not marked loaded: the next get reports again.
	EXPECT_TRUE(none.get().is_null());
	expect_single_report(ON_DEMAND_FILE, "Condition ' objid==-1 ' failed. returned: IObjRef()");
}

TEST_F(IObjOnDemandTest, FailedLoadIsNotRetriedUntilTheIdChanges) {
	IObjOnDemand named(5);
	EXPECT_TRUE(named.is_valid());
	EXPECT_EQ(named.get_ID(), 5);

	EXPECT_TRUE(named.get().is_null());
	expect_single_report("types/iapi/iapi_persist.cpp", "Condition ' !db ' failed. returned: IAPIRef()");
	// The failed attempt for 5 is remembered, so this returns null without asking the manager.
	EXPECT_TRUE(named.get().is_null());
	expect_no_reports();

	named.set_ID(7);
	EXPECT_EQ(named.get_ID(), 7);
	EXPECT_TRUE(named.get().is_null());
	expect_single_report("types/iapi/iapi_persist.cpp", "Condition ' !db ' failed. returned: IAPIRef()");
}

} // namespace
