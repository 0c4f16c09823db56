/*
 * Tests counted references, weak references and the record table behind them. The first reference
 * to an object registers it with the owner, which hands out a shared record holding the object, a
 * reference count and a counter; later references find the same record. Dropping the last
 * reference runs predelete, destroys the object and returns the record for reuse. The tests follow
 * this through the event log each CountingObject writes to, and inspect the record directly, which
 * outlives the object because it belongs to the owner's table.
 */
#include <new>

#include "types/iapi/iapi_test_support.h"
#include "types/iapi/iref.h"

namespace {

class IRefTest : public PersistTest {
protected:
	// Collects the events of the objects from make(). Tests that must tell two objects apart give
	// the second one its own log.
	LifeLog log;

	// The result is not yet referenced. The first strong reference takes over its lifetime; an
	// object that never gets one must be freed with memdelete by the test.
	CountingObject *make() { return memnew(CountingObject(&log)); }
};

// A second class of the tree, for conversions that must fail.
class OtherObject : public CountingObject {
public:
	using CountingObject::CountingObject;
};

// An engine object that is not an IAPI: the owner refuses it.
class PlainObject : public IObj {
public:
	ObjID get_ID() const override { return OBJ_INVALID_ID; }
};

// An IAPI behind another polymorphic base, as in every Lua__ wrapper: its
// IAPI part does not start where the object does.
class SideBase {
public:
	int side = 0;
	virtual ~SideBase() {}
};

// SideBase comes first in the base list, so converting to IAPI moves the pointer. Code that
// reinterprets the address instead of converting it would fail with this class.
class BehindObject : public SideBase, public CountingObject {
public:
	using CountingObject::CountingObject;
};

const char *IREF_FILE = "types/iapi/iref.h";
const char *PERSIST_FILE = "types/iapi/iapi_persist.cpp";

TEST_F(IRefTest, NullAndEmptyReferences) {
	IAPIRef from_null(nullptr);
	IAPIRef empty;
	IAPIRef copy(empty);
	EXPECT_TRUE(from_null.is_null());
	EXPECT_TRUE(copy.is_null());
	EXPECT_EQ(copy.get_shared(), nullptr);
	expect_no_reports();

	// Asking an empty reference for its object through the arrow operator is reported, whereas
	// is_null() and get_shared() stay silent.
	EXPECT_EQ(empty.operator->(), nullptr);
	expect_single_report(IREF_FILE, "Condition ' !shared ' failed. returned: 0");
}

TEST_F(IRefTest, ReferencesToOneObjectShareOneRecordAndInitOnce) {
	CountingObject *obj = make();
	IAPIRef a(obj);
	// Built from the raw pointer again, this reference has to find the existing record. A second
	// record would mean two independent counts and a double free.
	IAPIRef b(obj);
	IAPIRef c(a);
	ASSERT_NE(a.get_shared(), nullptr);
	EXPECT_EQ(a.get_shared(), b.get_shared());
	EXPECT_EQ(a.get_shared(), c.get_shared());
	EXPECT_EQ(a.get_shared()->refcount, 3);
	EXPECT_EQ(a.get_shared()->iobj, obj);
	EXPECT_EQ(a.operator->(), obj);

	// Neither assignment changes the number of holders, so the count must come back to 3 and no
	// object may be initialised again.
	a = a;
	a = b;
	EXPECT_EQ(a.get_shared()->refcount, 3);
	EXPECT_EQ(log.events, std::vector<std::string>({ "init" }));
	expect_no_reports();
}

TEST_F(IRefTest, LastReleaseRunsPredeleteThenFreesAndEmptiesTheRecord) {
	IAPIRef a(make());
	// Kept as a plain pointer so that the record can be inspected after the object has gone.
	IObjShared *record = a.get_shared();
	Uint32 counter = record->counter;
	{
		IAPIRef b(a);
		// The inner reference still holds the object, so this release only lowers the count. The
		// destruction happens at the end of the block.
		a.unref();
		EXPECT_TRUE(a.is_null());
		EXPECT_EQ(log.events, std::vector<std::string>({ "init" }));
	}
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete", "destroy" }));
	EXPECT_EQ(record->iobj, nullptr);
	EXPECT_EQ(record->refcount, 0);
	// The step marks the record as belonging to a past use, which lets a stale holder notice that
	// its object is gone.
	EXPECT_EQ(record->counter, counter + 1);
	expect_no_reports();
}

TEST_F(IRefTest, AssignmentReleasesTheOldObjectAndSharesTheNewRecord) {
	LifeLog other_log;
	IAPIRef a(make());
	IAPIRef b(memnew(CountingObject(&other_log)));
	a = b;
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete", "destroy" }));
	EXPECT_EQ(a.get_shared(), b.get_shared());
	EXPECT_EQ(b.get_shared()->refcount, 2);
	EXPECT_EQ(other_log.events, std::vector<std::string>({ "init" }));
	expect_no_reports();
}

// Walking a chain with one reference (current = current->next) releases the
// object that owns the reference being read; the next object, held only by
// it, must survive the step.
TEST_F(IRefTest, AssigningFromInsideTheReleasedObjectKeepsTheNewObject) {
	LifeLog child_log;
	CountingObject *parent = make();
	CountingObject *child = memnew(CountingObject(&child_log));
	IAPIRef current(parent);
	parent->held = IAPIRef(child);

	// The right-hand side lives inside parent, which this assignment destroys. The child has to be
	// counted for current before parent is released: its count goes from 1 to 2, then back to 1
	// when the held member dies.
	current = parent->held;
	EXPECT_EQ(log.count("destroy"), 1);
	EXPECT_EQ(child_log.events, std::vector<std::string>({ "init" }));
	ASSERT_FALSE(current.is_null());
	EXPECT_EQ(current.operator->(), child);
	EXPECT_EQ(current.get_shared()->refcount, 1);
	expect_no_reports();
}

// An object holding the only reference to itself is freed through that
// reference without the reference being released twice.
TEST_F(IRefTest, ReleasingASelfReferenceFreesTheObjectOnce) {
	CountingObject *obj = make();
	obj->held = IAPIRef(obj);
	// The call runs on a member of the object it frees. That member must be empty before the
	// destructor reaches it, or it would release the record again.
	obj->held.unref();
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete", "destroy" }));
	expect_no_reports();
}

TEST_F(IRefTest, ReferenceTakenInPredeleteKeepsTheObjectAlive) {
	IAPIRef keeper;
	int calls = 0;
	CountingObject *obj = make();
	obj->on_predelete = [&keeper, &calls](CountingObject *p_obj) {
		// Only the first predelete takes a reference. The later release of keeper runs the handler
		// again, and that time the destruction has to go through.
		if (calls++ == 0)
			keeper = IAPIRef(p_obj);
	};
	IAPIRef a(obj);
	IObjShared *record = a.get_shared();
	a.unref();
	EXPECT_TRUE(a.is_null());
	EXPECT_EQ(keeper.get_shared(), record);
	// The object survives under the same record, without a new init event. Predelete is therefore
	// not a one-time event, and handlers must tolerate being called again.
	EXPECT_EQ(record->refcount, 1);
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete" }));

	keeper.unref();
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete", "predelete", "destroy" }));
	expect_no_reports();
}

// A handler that looks at the dying object through a temporary reference
// must not start a second destruction from inside the first.
TEST_F(IRefTest, TemporaryReferenceInPredeleteDoesNotFreeTwice) {
	CountingObject *obj = make();
	int seen_refcount = -1;
	obj->on_predelete = [&seen_refcount](CountingObject *p_obj) {
		IAPIRef temporary(p_obj);
		// Reads 1 because the count had already dropped to 0 when predelete ran. When temporary
		// ends it reaches 0 a second time, still inside the first release. The initial -1 would
		// show that the handler never ran.
		seen_refcount = temporary.get_shared()->refcount;
	};
	IAPIRef a(obj);
	a.unref();
	EXPECT_EQ(seen_refcount, 1);
	EXPECT_EQ(log.events, std::vector<std::string>({ "init", "predelete", "destroy" }));
	expect_no_reports();
}

TEST_F(IRefTest, WeakRefReadsEmptyAfterReleaseAndAfterRecordReuse) {
	CountingObject *obj = make();
	IAPIRef strong(obj);
	// Weak references are made both from a reference and from the raw pointer. They resolve to the
	// same record and leave its count at 1.
	WeakRef<IAPI> weak(strong);
	WeakRef<IAPI> weak_raw(obj);
	EXPECT_EQ(weak.ptr(), obj);
	EXPECT_EQ(weak_raw.get_shared(), strong.get_shared());
	EXPECT_EQ(strong.get_shared()->refcount, 1);
	{
		IAPIRef again = weak.get_ref();
		EXPECT_EQ(again.get_shared(), strong.get_shared());
		EXPECT_EQ(strong.get_shared()->refcount, 2);
	}

	IObjShared *record = strong.get_shared();
	strong.unref();
	for (const WeakRef<IAPI> *w : { &weak, &weak_raw }) {
		EXPECT_TRUE(w->is_null());
		EXPECT_EQ(w->ptr(), nullptr);
		EXPECT_TRUE(w->get_ref().is_null());
	}

	// The search starts at the record handed out last, now free again.
	LifeLog other_log;
	IAPIRef successor(memnew(CountingObject(&other_log)));
	// The rest proves something only if the record is really reused. Its address and its non-null
	// object no longer reveal that the weak references are stale, yet they must not lead to the
	// successor.
	ASSERT_EQ(successor.get_shared(), record);
	EXPECT_TRUE(weak.is_null());
	EXPECT_EQ(weak.ptr(), nullptr);
	EXPECT_TRUE(weak.get_ref().is_null());
	EXPECT_EQ(record->refcount, 1);
	expect_no_reports();
}

TEST_F(IRefTest, WeakRefOfAnUnreferencedObjectIsEmpty) {
	CountingObject *obj = make();
	WeakRef<IAPI> weak(obj);
	WeakRef<IAPI> from_empty((IAPIRef()));
	EXPECT_TRUE(weak.is_null());
	EXPECT_TRUE(from_empty.is_null());
	EXPECT_TRUE(weak.get_ref().is_null());
	EXPECT_TRUE(log.events.empty()); // never registered, so never initialised
	// A weak reference from a raw pointer does not register the object, so nothing else will free
	// it.
	memdelete(obj);
	expect_no_reports();
}

TEST_F(IRefTest, ConversionsTestTheObjectsClass) {
	IRef<CountingObject> counting(make());
	IObjRef as_obj = counting;
	EXPECT_EQ(counting.get_shared()->refcount, 2);

	// Going down the tree needs a check of the object's class, which succeeds here and adds a
	// third holder.
	IRef<CountingObject> back = as_obj;
	EXPECT_EQ(back.get_shared(), counting.get_shared());
	EXPECT_EQ(counting.get_shared()->refcount, 3);
	expect_no_reports();

	// The object is a plain CountingObject, so the conversion fails with a report, leaves the
	// target empty and does not disturb the count. An empty source, further down, is not an error.
	IRef<OtherObject> wrong = as_obj;
	EXPECT_TRUE(wrong.is_null());
	EXPECT_EQ(counting.get_shared()->refcount, 3);
	expect_single_report(IREF_FILE, "Invalid Type Assignment (safe cast failed)");

	IRef<OtherObject> from_empty = IObjRef();
	EXPECT_TRUE(from_empty.is_null());
	expect_no_reports();
}

// The object names its IAPI part itself instead of a dynamic_cast: the
// same part, also where it is not at the object's start, and none for an
// object that is no IAPI.
TEST_F(IRefTest, ObjectsNameTheirIAPIPartAsADynamicCastFindsIt) {
	BehindObject *behind = memnew(BehindObject(&log));
	PlainObject *plain = memnew(PlainObject);
	// Without this offset the comparisons below would also pass for an implementation that ignores
	// it.
	ASSERT_NE(static_cast<void *>(static_cast<IAPI *>(behind)), static_cast<void *>(behind));
	IObj *objects[] = { make(), behind, plain };
	for (IObj *obj : objects)
		EXPECT_EQ(obj->as_iapi(), dynamic_cast<IAPI *>(obj)) << obj->get_type().utf8().get_data();

	IObjRef as_obj(static_cast<IObj *>(behind));
	IAPIRef as_iapi = as_obj;
	EXPECT_EQ(as_iapi.ptr(), static_cast<IAPI *>(behind));
	EXPECT_EQ(as_iapi.get_shared(), as_obj.get_shared());
	expect_no_reports();
	// Two objects were never referenced and are freed by hand. The third is owned by the
	// references above and must not be deleted here.
	memdelete(objects[0]);
	memdelete(plain);
}

TEST_F(IRefTest, OwnerRefusesObjectsThatAreNotIAPI) {
	PlainObject *plain = memnew(PlainObject);
	IObjRef ref(plain);
	EXPECT_TRUE(ref.is_null());
	// The owner reports its reason first, then the reference reports that it stayed empty. The
	// object remains with the caller.
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' !p_iobj->is_type(\"IAPI\") ' failed. returned: 0", "Can't register object!" }));
	take_reports();
	memdelete(plain);
}

TEST_F(IRefTest, FullTableRefusesTheNextObjectUntilOneIsReleased) {
	std::vector<IAPIRef> live;
	// Reserving up front keeps the vector from moving thousands of references while it grows.
	live.reserve(IAPI_Persist::MAX_IAPIREFS);
	for (int i = 0; i < IAPI_Persist::MAX_IAPIREFS; i++)
		live.push_back(IAPIRef(make()));
	ASSERT_FALSE(live.back().is_null());
	expect_no_reports();

	LifeLog refused_log;
	CountingObject *refused = memnew(CountingObject(&refused_log));
	IAPIRef none(refused);
	EXPECT_TRUE(none.is_null());
	ASSERT_EQ(reports().size(), 2u);
	EXPECT_EQ(reports()[0].file, PERSIST_FILE);
	EXPECT_EQ(reports()[0].message, "No more iapi slots left.");
	EXPECT_EQ(reports()[1].file, IREF_FILE);
	EXPECT_EQ(reports()[1].message, "Can't register object!");
	take_reports();
	EXPECT_TRUE(refused_log.events.empty()); // neither initialised nor destroyed

	// This frees a single slot in the middle of a full table, so the next registration must search
	// until it finds exactly that one. The object refused before can be registered now, as the
	// failure left it unchanged.
	IObjShared *freed = live[1234].get_shared();
	live[1234].unref();
	IAPIRef taken(refused);
	EXPECT_EQ(taken.get_shared(), freed);
	EXPECT_EQ(refused_log.events, std::vector<std::string>({ "init" }));
	expect_no_reports();
}

TEST_F(IRefTest, WithoutOwnerNothingRegisters) {
	memdelete(persist);
	// Cleared so that the fixture's pointer does not dangle after the owner is deleted.
	persist = nullptr;
	CountingObject *obj = make();
	IAPIRef ref(obj);
	EXPECT_TRUE(ref.is_null());
	EXPECT_EQ(report_messages(), std::vector<std::string>({ "Condition ' IObjOwner::get_singleton()==0 ' failed. returned: 0", "Can't register object!" }));
	EXPECT_EQ(reports()[0].file, IREF_FILE);
	take_reports();
	EXPECT_TRUE(log.events.empty());
	memdelete(obj);
}

TEST_F(IRefTest, RecordsGoBackOnlyFromInsideTheTableAndWhenUnreferenced) {
	IAPIRef ref(make());
	IObjShared *record = ref.get_shared();
	Uint32 counter = record->counter;

	// Called directly while ref still counts 1. Accepting it would hand the record to another
	// object while this one is in use.
	persist->unregister_iobj(record);
	expect_single_report(PERSIST_FILE, "Condition ' p_iobj->refcount != 0 ' failed.");
	// A record on the stack is not part of the table and is refused by its address.
	IObjShared outside;
	persist->unregister_iobj(&outside);
	expect_single_report(PERSIST_FILE, "Condition ' p_iobj<&iapi_refs[0] || p_iobj>&iapi_refs[MAX_IAPIREFS-1] ' failed.");

	EXPECT_NE(record->iobj, nullptr);
	EXPECT_EQ(record->counter, counter);
	EXPECT_EQ(outside.counter, 0u);
}

TEST_F(IRefTest, EachRegistrationAndReleaseAdvancesTheCounter) {
	IAPIRef first(make());
	IObjShared *record = first.get_shared();
	Uint32 counter = record->counter;
	EXPECT_EQ(counter % 2, 1u); // odd while in use
	first.unref();
	IAPIRef second(make());
	ASSERT_EQ(second.get_shared(), record);
	// Release and registration add one each, for example 1 to 2 to 3, so the counter is odd again
	// and differs from the earlier use.
	EXPECT_EQ(record->counter, counter + 2);
}

} // namespace
