/*
 * Exercises the engine's memory layer from top to bottom: static blocks, handle-based dynamic
 * blocks, the table of dynamic pools, and the object helpers built on them, such as memnew,
 * memnew_arr and placement new. Refused calls are checked twice, by the value they return and by
 * the exact sequence of captured reports, so the wording and order of the checks in the memory
 * code are part of what is tested. Test objects log their construction and destruction in a shared
 * list, which the fixture clears before each test. Static pool tests swap the process-wide
 * singleton and must put it back, while the test that fills the pool table runs in a child process
 * because that change cannot be undone.
 */
#include "engine_test.h"
#include "memory_test_support.h"

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "os/memory.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// These paths are compared with the file recorded in each report, so they tell which layer refused
// a call: the front end, the header templates or a malloc pool.
const char *MEMORY = "os/memory.cpp";
const char *MEMORY_HEADER = "os/memory.h";
const char *STATIC_MALLOC = "drivers/libc/memory_pool_static_malloc.cpp";
const char *DYNAMIC_MALLOC = "drivers/libc/memory_pool_dynamic_malloc.cpp";

// Text produced by functions that return a value. free_static returns nothing, so its report lacks
// the "returned" part and is spelled out where it is expected.
const char *NO_STATIC_POOL = "Condition ' !MemoryPoolStatic::get_singleton() ' failed. returned: 0";
const char *BAD_MID_POOL = "Index p_MID._pool_index out of size (memory_pools_in_use).";
// Second of the two reports a bad handle causes in lock: the validity check first reports its own
// reason, then the lock reports this.
const char *LOCK_INVALID = "Condition ' !is_mem_valid(p_handle) ' failed. returned: ERR_INVALID_PARAMETER";

// Construction and destruction events of the test objects, in order.
std::vector<std::string> lifecycle;
// Numbers default-constructed Counted objects 0, 1, 2 and so on, so the order in which array
// elements are built and destroyed can be read from the log.
int next_serial = 0;

// Logs its constructor and destructor together with its value. An empty log after a refused
// allocation therefore proves that no constructor ran.
struct Counted {
	int value;
	Counted() :
			value(next_serial++) { lifecycle.push_back("ctor " + std::to_string(value)); }
	explicit Counted(int p_value) :
			value(p_value) { lifecycle.push_back("ctor " + std::to_string(value)); }
	~Counted() { lifecycle.push_back("dtor " + std::to_string(value)); }
};

struct Base {
	virtual ~Base() { lifecycle.push_back("~Base"); }
};
struct OtherBase {
	Uint64 pad = 0;
	virtual ~OtherBase() { lifecycle.push_back("~OtherBase"); }
};
// Base is polymorphic and comes first, so the OtherBase part lies at a non-zero offset. A pointer
// to it differs from the address of the allocated block, which is what the memdelete test needs.
struct Derived : Base, OtherBase {
	~Derived() override { lifecycle.push_back("~Derived"); }
};

class MemoryTest : public EngineTest {
protected:
	// The log and the serial counter are globals that outlive a test, so both are reset here.
	// Without that, expected entries such as "ctor 0" would depend on which tests ran before.
	void SetUp() override {
		EngineTest::SetUp();
		lifecycle.clear();
		next_serial = 0;
	}
};

// Names the death tests so that gtest runs them first, before other threads
// could exist.
class MemoryDeathTest : public MemoryTest {
protected:
	// Returns true only if the table took exactly the expected number of pools, refused the next
	// one, and its last slot is usable while the index after it is not. It leaves the table full,
	// so it must run in a process that is about to exit.
	bool fill_pool_table() {
		MemoryPoolDynamicMalloc *extra = new MemoryPoolDynamicMalloc; // registered for good
		int added = 0;
		// Stops at the first report, which is the refused registration. The bound of twice the
		// table size ends the loop even if no refusal ever comes. The same pool object is
		// registered again and again, since the table accepts duplicates.
		while (reports().empty() && added < 2 * MAX_MEMORY_POOLS) {
			Memory::add_dynamic_pool(extra);
			added++;
		}
		// The set-up registered pool 0, so 15 more fit and the 16th call is
		// refused.
		bool ok = added == MAX_MEMORY_POOLS;
		// The reports are taken only if the count was right. After a wrong count they stay
		// captured and are printed below.
		ok = ok && file_messages(take_reports()) == std::vector<FileMessage>{ { MEMORY, "Condition ' memory_pools_in_use == MAX_MEMORY_POOLS ' failed." } };

		// Index 15 is the last slot of a table of 16, and index 16 must be refused.
		MID last = Memory::alloc_dynamic(4, "last pool", MAX_MEMORY_POOLS - 1);
		ok = ok && !last.is_null() && last._pool_index == MAX_MEMORY_POOLS - 1;
		Memory::free_dynamic(last);
		ok = ok && Memory::alloc_dynamic(4, "beyond", MAX_MEMORY_POOLS).is_null();
		ok = ok && report_messages() == std::vector<std::string>{ "Index p_pool_index out of size (memory_pools_in_use)." };
		// The exit code carries only success or failure, so the reports still captured go to
		// stderr, where a failed child shows its cause.
		for (const std::string &message : report_messages())
			fprintf(stderr, "report: %s\n", message.c_str());
		return ok;
	}
};

// Takes the process-wide static pool away for one scope and puts a fresh one
// back afterwards. The malloc pool keeps no state, so blocks the old one gave
// out are freed by the new one as well.
struct WithoutStaticPool {
	// Deletes the current singleton, so pointers to it obtained earlier dangle from here on. Code
	// that needs the pool must ask for the singleton again after the scope.
	WithoutStaticPool() { delete MemoryPoolStatic::get_singleton(); }
	// The new object is not stored here because constructing a static pool makes it the singleton.
	~WithoutStaticPool() { new MemoryPoolStaticMalloc; }
};

// ---- static allocation ----

TEST_F(MemoryTest, ZeroByteStaticAllocationIsRefused) {
	EXPECT_EQ(Memory::alloc_static(0, "zero"), nullptr);
	expect_single_report(STATIC_MALLOC, "Condition ' p_bytes==0 ' failed. returned: 0");

	// Unlike the C library's free, freeing null is reported as an error.
	Memory::free_static(nullptr);
	expect_single_report(STATIC_MALLOC, "Condition ' p_ptr==0 ' failed.");

	EXPECT_EQ(Memory::get_static_mem_usage(), 0);
	expect_no_reports();
}

TEST_F(MemoryTest, ReallocStaticAllocatesGrowsAndFrees) {
	// A null pointer turns the call into a plain allocation. The 4 bytes hold "abc" and its
	// terminator, so the string comparison after growing also proves that the terminator was
	// carried over.
	char *text = static_cast<char *>(Memory::realloc_static(nullptr, 4));
	ASSERT_NE(text, nullptr);
	memcpy(text, "abc", 4);
	text = static_cast<char *>(Memory::realloc_static(text, 4096));
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text, "abc");
	// Reallocating to nothing frees the block (a leak would fail the sanitizer run).
	EXPECT_EQ(Memory::realloc_static(text, 0), nullptr);
	expect_no_reports();
}

TEST_F(MemoryTest, CallocStaticZeroFillsAndReportsAnEmptyRequestTwice) {
	// Leave dirty bytes behind for the zeroed block to pick up.
	void *dirty = Memory::alloc_static(128);
	// The pattern is non-zero in each byte, so a block that reuses this memory without being
	// cleared fails the loop below.
	memset(dirty, 0xAB, 128);
	Memory::free_static(dirty);

	// 16 items of 8 bytes give 128 bytes, the size of the block just freed, which makes it likely
	// that the heap hands the dirty memory back.
	Uint8 *zeroed = static_cast<Uint8 *>(Memory::calloc_static(16, 8, "zeroed"));
	ASSERT_NE(zeroed, nullptr);
	for (int i = 0; i < 128; i++)
		ASSERT_EQ(zeroed[i], 0) << "byte " << i;
	Memory::free_static(zeroed);
	expect_no_reports();

	// The zero-byte request reaches the pool, which refuses it and reports. calloc_static then
	// sees the null result and reports as well, returning before it would clear any memory.
	EXPECT_EQ(Memory::calloc_static(0, 8, "nothing"), nullptr);
	EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
													 { STATIC_MALLOC, "Condition ' p_bytes==0 ' failed. returned: 0" },
													 { MEMORY, "Condition ' !data ' failed. returned: data" },
											 }));
}

TEST_F(MemoryTest, SizeOverflowCheckBoundaries) {
	struct Case {
		// The sum under test is count * size + extra, where extra stands for bytes such as an
		// array header. The limit is INT_MAX, not the range of size_t.
		size_t count, size, extra;
		bool overflows;
	};
	const size_t INT_LIMIT = size_t(INT_MAX);
	// With a 32-bit int, INT_MAX / 4 is 536870911. Times 4 that is 2147483644, which fits, while
	// one more item gives 2147483648, one past the limit. The case with no items and a large extra
	// shows that the extra bytes are checked on their own too.
	const Case cases[] = {
		{ INT_LIMIT, 1, 0, false }, // exactly INT_MAX fits
		{ INT_LIMIT, 1, 1, true },
		{ INT_LIMIT - 16, 1, 16, false },
		{ INT_LIMIT / 4, 4, 0, false },
		{ INT_LIMIT / 4 + 1, 4, 0, true },
		{ 1, INT_LIMIT + 1, 0, true },
		{ SIZE_MAX, 0, 0, false }, // zero-sized items never overflow
		{ 0, SIZE_MAX, 0, false },
		{ 0, 1, INT_LIMIT + 1, true },
		{ size_t(-1), 1, 0, true }, // a negative count converted to size_t
	};
	for (const Case &c : cases)
		EXPECT_EQ(size_overflows(c.count, c.size, c.extra), c.overflows) << c.count << " x " << c.size << " + " << c.extra;
}

TEST_F(MemoryTest, CallocStaticRefusesSizesPastIntMax) {
	struct Case {
		size_t count, size;
	};
	// The last two wrap around size_t to 0 and to 1 byte.
	const Case cases[] = {
		{ size_t(INT_MAX), 2 },
		{ size_t(INT_MAX) / 4 + 1, 4 },
		{ 1, size_t(INT_MAX) + 1 },
		{ SIZE_MAX / 2 + 1, 2 },
		{ SIZE_MAX, SIZE_MAX },
	};
	// With a 64-bit size_t, (SIZE_MAX / 2 + 1) * 2 wraps to 0 and SIZE_MAX * SIZE_MAX wraps to 1,
	// so a check made after the multiplication would let both through.
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.size));
		EXPECT_EQ(Memory::calloc_static(c.count, c.size, "huge"), nullptr);
		// A single report shows that the size check returns before the pool is asked. A refusal by
		// the pool would add the second report seen for an empty request.
		expect_single_report(MEMORY, "Condition ' size_overflows(p_count, p_size) ' failed. returned: 0");
	}
}

TEST_F(MemoryTest, WithoutAStaticPoolEveryStaticOperationRefuses) {
	// Allocated while a pool exists, so that the realloc and free below are given a real block and
	// not just a null pointer.
	void *kept = Memory::alloc_static(8, "kept");
	ASSERT_NE(kept, nullptr);
	{
		WithoutStaticPool absent;
		ASSERT_EQ(MemoryPoolStatic::get_singleton(), nullptr);

		EXPECT_EQ(Memory::alloc_static(8, "none"), nullptr);
		EXPECT_EQ(Memory::realloc_static(kept, 16), nullptr);
		Memory::free_static(kept);
		EXPECT_EQ(Memory::get_static_mem_usage(), 0);
		EXPECT_EQ(Memory::calloc_static(2, 4, "none"), nullptr);
		// memnew passes the null block on without a report of its own, whereas memnew_arr checks
		// the block itself and adds one from the header. That is why the list below holds one
		// entry for the first and two for the second.
		EXPECT_EQ(memnew(Counted(1)), nullptr);
		EXPECT_EQ(memnew_arr(Counted, 3), nullptr);
		EXPECT_TRUE(lifecycle.empty());

		// The entries follow the order of the calls above, so adding or moving a call means
		// changing this list too.
		EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
														 { MEMORY, NO_STATIC_POOL }, // alloc_static
														 { MEMORY, NO_STATIC_POOL }, // realloc_static
														 { MEMORY, "Condition ' !MemoryPoolStatic::get_singleton() ' failed." },
														 { MEMORY, NO_STATIC_POOL }, // get_static_mem_usage
														 { MEMORY, NO_STATIC_POOL }, // calloc_static...
														 { MEMORY, "Condition ' !data ' failed. returned: data" },
														 { MEMORY, NO_STATIC_POOL }, // memnew
														 { MEMORY, NO_STATIC_POOL }, // memnew_arr...
														 { MEMORY_HEADER, "Condition ' !mem ' failed. returned: failptr" },
												 }));
	}
	// Neither the failed realloc nor the failed free touched the block.
	ASSERT_NE(MemoryPoolStatic::get_singleton(), nullptr);
	// Freed through the replacement pool. Had the calls inside the scope already released or moved
	// the block, this would be a double free or a free of a stale address.
	Memory::free_static(kept);
	expect_no_reports();
}

TEST_F(MemoryTest, DestroyedStaticPoolHandsTheSingletonBack) {
	MemoryPoolStatic *process_pool = MemoryPoolStatic::get_singleton();
	{
		// Construction alone takes over the singleton role, and leaving the scope gives it back to
		// the pool that held it before.
		RefusingStaticPool temporary;
		EXPECT_EQ(MemoryPoolStatic::get_singleton(), &temporary);
	}
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), process_pool);

	// Destroyed out of order, the older temporary pool must not come back.
	std::unique_ptr<RefusingStaticPool> first(new RefusingStaticPool);
	std::unique_ptr<RefusingStaticPool> second(new RefusingStaticPool);
	// Here the destroyed pool is not the current singleton, so the current one must stay in place.
	// When the second pool goes, the role has to skip the dead first pool and return to the
	// process pool, or the singleton would dangle.
	first.reset();
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), second.get());
	second.reset();
	EXPECT_EQ(MemoryPoolStatic::get_singleton(), process_pool);
}

// ---- dynamic allocation through Memory ----

TEST_F(MemoryTest, DynamicBlockRoundTrip) {
	// Usage is compared with this starting value because other blocks may be alive in the process
	// pool.
	int used_before = Memory::get_dynamic_mem_usage();
	MID mid = Memory::alloc_dynamic(16, "round trip");
	ASSERT_FALSE(mid.is_null());
	EXPECT_EQ(mid._pool_index, DEFAULT_MEMORY_POOL);
	EXPECT_TRUE(Memory::is_valid(mid));
	EXPECT_FALSE(Memory::is_locked(mid));
	EXPECT_EQ(Memory::get_size(mid), 16);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), used_before + 16);

	ASSERT_EQ(Memory::lock(mid), OK);
	// 15 characters and the terminator fill the 16 bytes exactly. The address is asked for between
	// lock and unlock, since get refuses an unlocked block.
	memcpy(Memory::get(mid), "0123456789abcde", 16);
	Memory::unlock(mid);

	// A resize to the present size must succeed as well. Both resizes happen while the block is
	// unlocked, because a locked block refuses to be resized.
	EXPECT_EQ(Memory::resize_dynamic(mid, 16), OK);
	EXPECT_EQ(Memory::resize_dynamic(mid, 4096), OK);
	EXPECT_EQ(Memory::get_size(mid), 4096);
	// The block may have moved when it grew, so it is locked again and its address fetched anew
	// instead of reusing an earlier pointer.
	ASSERT_EQ(Memory::lock(mid), OK);
	EXPECT_STREQ(static_cast<const char *>(Memory::get(mid)), "0123456789abcde");
	Memory::unlock(mid);

	// A block resized to nothing stays a valid block (the heap's realloc
	// would free it outright).
	EXPECT_EQ(Memory::resize_dynamic(mid, 0), OK);
	EXPECT_TRUE(Memory::is_valid(mid));
	EXPECT_EQ(Memory::get_size(mid), 0);

	Memory::free_dynamic(mid);
	EXPECT_EQ(Memory::get_dynamic_mem_usage(), used_before);
	expect_no_reports();
}

TEST_F(MemoryTest, NegativeDynamicSizesAreRefusedLikeAFailedHeap) {
	// A negative size is not caught by a range check with its own message: the pool hands back a
	// null handle and the front end reports that.
	EXPECT_EQ(Memory::alloc_dynamic(-1, "negative"), MID());
	expect_single_report(MEMORY, "Condition ' mem.is_null() ' failed. returned: MID()");

	MID mid = Memory::alloc_dynamic(4, "kept");
	EXPECT_EQ(Memory::resize_dynamic(mid, -1), ERR_OUT_OF_MEMORY);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' !new_mem ' failed. returned: ERR_OUT_OF_MEMORY");
	// The failed resize leaves the old block and its recorded size in place, so the handle remains
	// usable and must still be freed.
	EXPECT_EQ(Memory::get_size(mid), 4);
	Memory::free_dynamic(mid);
	expect_no_reports();
}

TEST_F(MemoryTest, StaleHandleIsRefusedBeforeAndAfterItsItemIsReused) {
	MID stale = Memory::alloc_dynamic(8, "stale");
	ASSERT_FALSE(stale.is_null());
	Memory::free_dynamic(stale);

	// The handle itself is not null, so it passes the front end's checks and is refused by the
	// pool, whose item no longer holds a pointer.
	EXPECT_EQ(Memory::lock(stale), ERR_INVALID_PARAMETER);
	EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
													 { DYNAMIC_MALLOC, "Condition ' alloc_item->ptr==0 ' failed. returned: false" },
													 { DYNAMIC_MALLOC, LOCK_INVALID },
											 }));

	// The search starts at the item handed out last, so the next block takes
	// the freed item, with a new check value.
	MID reused = Memory::alloc_dynamic(8, "reused");
	// The check value matters only if both handles name the same item, so the rest of the test
	// relies on this reuse.
	ASSERT_EQ(reused._item, stale._item);
	EXPECT_NE(reused._check, stale._check);

	// The item is in use again, so the pointer test passes and only the differing check value
	// tells the old handle from the new one.
	EXPECT_EQ(Memory::lock(stale), ERR_INVALID_PARAMETER);
	EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
													 { DYNAMIC_MALLOC, "Condition ' alloc_item->check!=get_check( p_handle ) ' failed. returned: false" },
													 { DYNAMIC_MALLOC, LOCK_INVALID },
											 }));
	// The refused call must not have locked the block that now occupies the item.
	EXPECT_FALSE(Memory::is_locked(reused));
	Memory::free_dynamic(reused);
	expect_no_reports();
}

TEST_F(MemoryTest, HandleOfAnotherPoolIsRefused) {
	std::unique_ptr<MemoryPoolDynamicMalloc> other(new MemoryPoolDynamicMalloc);
	MID foreign = other->alloc_mem(4, "foreign");
	ASSERT_FALSE(foreign.is_null());
	// Memory picks the pool by this index, so the altered handle is sent to the default pool
	// although its item lies in the other pool's array. The address range test must refuse it
	// before the item is used.
	foreign._pool_index = DEFAULT_MEMORY_POOL;

	EXPECT_EQ(Memory::lock(foreign), ERR_INVALID_PARAMETER);
	EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
													 { DYNAMIC_MALLOC, "Condition ' alloc_item<&alloc_items[0] || alloc_item>&alloc_items[MAX_ALLOCS-1] ' failed. returned: false" },
													 { DYNAMIC_MALLOC, LOCK_INVALID },
											 }));
	// Goes straight to the owning pool, since Memory would route the altered handle to the wrong
	// one.
	other->free_mem(foreign);
	expect_no_reports();
}

// A pool made only of the operations every pool has, as one written in a
// script is: lock_get_mem is the base class's composition of them.
class ComposedPool : public MemoryPoolDynamic {
	// Not owned: the wrapped pool must outlive this object. Handles are passed through unchanged,
	// so one allocated from either pool works with both.
	MemoryPoolDynamicMalloc &inner;

public:
	MemoryPoolDynamic_Handle alloc_mem(int p_bytes, const char *p_description) override { return inner.alloc_mem(p_bytes, p_description); }
	bool is_mem_valid(MemoryPoolDynamic_Handle p_handle) override { return inner.is_mem_valid(p_handle); }
	void free_mem(MemoryPoolDynamic_Handle p_handle) override { inner.free_mem(p_handle); }
	Error realloc_mem(MemoryPoolDynamic_Handle p_handle, int p_new_bytes) override { return inner.realloc_mem(p_handle, p_new_bytes); }
	int get_mem_size(MemoryPoolDynamic_Handle p_handle) override { return inner.get_mem_size(p_handle); }
	Error lock_mem(MemoryPoolDynamic_Handle p_handle) override { return inner.lock_mem(p_handle); }
	void *get_mem(MemoryPoolDynamic_Handle p_handle) override { return inner.get_mem(p_handle); }
	void unlock_mem(MemoryPoolDynamic_Handle p_handle) override { inner.unlock_mem(p_handle); }
	bool is_locked(MemoryPoolDynamic_Handle p_handle) override { return inner.is_locked(p_handle); }
	int get_total_mem_used() override { return inner.get_total_mem_used(); }

	// lock_get_mem is deliberately not among the overrides above. Forwarding it would run the heap
	// pool's form twice and leave the base class version untested.
	explicit ComposedPool(MemoryPoolDynamicMalloc &p_inner) :
			inner(p_inner) {}
};

// lock_get_mem answers the address and whether the block was locked, or
// refuses a handle exactly where lock_mem does, leaving nothing locked:
// the heap pool's own form and the composed one alike.
TEST_F(MemoryTest, LockGetLocksOnceOrRefusesWithNothingLocked) {
	std::unique_ptr<MemoryPoolDynamicMalloc> heap(new MemoryPoolDynamicMalloc);
	std::unique_ptr<MemoryPoolDynamicMalloc> other(new MemoryPoolDynamicMalloc);
	ComposedPool composed(*heap);
	MID kept = heap->alloc_mem(8, "kept");
	MID deep = heap->alloc_mem(8, "deep");
	MID stale = heap->alloc_mem(8, "stale");
	heap->free_mem(stale); // freed last, so no later block takes its item
	MID foreign = other->alloc_mem(8, "foreign");
	// Brings the block to its lock limit without going over, so that the next lock, by either
	// form, is the first to be refused.
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		heap->lock_mem(deep);
	ASSERT_EQ(reports().size(), 0u);

	struct Case {
		const char *handle;
		MID mid;
		const char *reason; // the pool's first report; null when accepted
		const char *composed_reason; // the same through lock_mem
	};
	const Case cases[] = {
		{ "unlocked block", kept, nullptr, nullptr },
		{ "freed block", stale, "Condition ' alloc_item->ptr==0 ' failed. returned: false",
				"Condition ' alloc_item->ptr==0 ' failed. returned: false" },
		{ "block of another pool", foreign, "Condition ' alloc_item<&alloc_items[0] || alloc_item>&alloc_items[MAX_ALLOCS-1] ' failed. returned: false",
				"Condition ' alloc_item<&alloc_items[0] || alloc_item>&alloc_items[MAX_ALLOCS-1] ' failed. returned: false" },
		{ "lock count at its limit", deep, "Condition ' alloc_item->lock==MAX_LOCKS ' failed. returned: nullptr",
				"Condition ' alloc_item->lock==MAX_LOCKS ' failed. returned: ERR_LOCKED" },
	};
	// Both forms work on the same heap pool and the same handles, so each case must leave the lock
	// counts as it found them or the second pass would start from a different state.
	for (MemoryPoolDynamic *pool : std::initializer_list<MemoryPoolDynamic *>{ heap.get(), &composed }) {
		bool own_form = pool == heap.get();
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(c.handle) + (own_form ? " (heap pool)" : " (composed)"));
			// Starts out true so that the false expected for an unlocked block can only come from
			// the call.
			bool was_locked = true;
			void *address = pool->lock_get_mem(c.mid, &was_locked);
			if (!c.reason) {
				ASSERT_NE(address, nullptr);
				EXPECT_FALSE(was_locked);
				// The second lock must return the same address and now report that the block was
				// already locked. It also raises the count to two, hence the two unlocks below.
				EXPECT_EQ(pool->lock_get_mem(c.mid, &was_locked), address); // locks nest
				EXPECT_TRUE(was_locked);
				EXPECT_EQ(pool->get_mem(c.mid), address);
				pool->unlock_mem(c.mid);
				pool->unlock_mem(c.mid);
				EXPECT_FALSE(heap->is_locked(c.mid));
				expect_no_reports();
				continue;
			}
			EXPECT_EQ(address, nullptr);
			std::vector<FileMessage> got = file_messages(take_reports());
			// Only the first report is compared for both forms. For a bad handle the composed form
			// gets it from is_locked. For the block at its limit is_locked succeeds, so the first
			// report is the one from lock_mem.
			ASSERT_FALSE(got.empty());
			// The composed form asks is_locked and lock_mem, each reporting.
			EXPECT_EQ(got.front(), FileMessage(DYNAMIC_MALLOC, own_form ? c.reason : c.composed_reason));
			// The handle at the lock limit is valid, so its refusal is reported once. A freed or
			// foreign handle fails the validity check, which reports the reason before
			// lock_get_mem reports its own refusal.
			if (own_form && c.mid == deep) {
				EXPECT_EQ(got.size(), 1u);
			} else if (own_form) {
				EXPECT_EQ(got, (std::vector<FileMessage>{ { DYNAMIC_MALLOC, c.reason }, { DYNAMIC_MALLOC, "Condition ' !is_mem_valid(p_handle) ' failed. returned: nullptr" } }));
			}
		}
	}
	// The refused lock left the deep block's count where it was.
	heap->unlock_mem(deep);
	EXPECT_EQ(heap->lock_get_mem(deep, nullptr), heap->get_mem(deep));
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		heap->unlock_mem(deep);
	EXPECT_FALSE(heap->is_locked(deep));
	heap->free_mem(deep);
	heap->free_mem(kept);
	other->free_mem(foreign);
	expect_no_reports();
}

TEST_F(MemoryTest, LockGetThroughTheFrontEndReachesTheHandlesPool) {
	MID mid = Memory::alloc_dynamic(4, "front end");
	bool was_locked = true;
	void *address = Memory::lock_get(mid, &was_locked);
	ASSERT_NE(address, nullptr);
	EXPECT_FALSE(was_locked);
	EXPECT_TRUE(Memory::is_locked(mid));
	EXPECT_EQ(Memory::get(mid), address);
	Memory::unlock(mid);
	Memory::free_dynamic(mid);
	expect_no_reports();

	// Freeing the block does not reset the caller's handle, so the front end accepts it and the
	// pool has to refuse it. Both reports come from the pool for that reason.
	EXPECT_EQ(Memory::lock_get(mid), nullptr);
	EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
													 { DYNAMIC_MALLOC, "Condition ' alloc_item->ptr==0 ' failed. returned: false" },
													 { DYNAMIC_MALLOC, "Condition ' !is_mem_valid(p_handle) ' failed. returned: nullptr" },
											 }));
}

TEST_F(MemoryTest, LocksNestAndUnlockingAnUnlockedBlockIsRefused) {
	MID mid = Memory::alloc_dynamic(4, "nested");
	ASSERT_EQ(Memory::lock(mid), OK);
	ASSERT_EQ(Memory::lock(mid), OK);
	// One unlock against two locks leaves the count at one, so the block is still locked and its
	// address can still be read.
	Memory::unlock(mid);
	EXPECT_TRUE(Memory::is_locked(mid));
	EXPECT_NE(Memory::get(mid), nullptr);
	Memory::unlock(mid);
	EXPECT_FALSE(Memory::is_locked(mid));
	expect_no_reports();

	// The address is given out only while the block is locked, even though the handle is valid.
	EXPECT_EQ(Memory::get(mid), nullptr);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' alloc_item->lock==0 ' failed. returned: 0");
	Memory::unlock(mid);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' alloc_item->lock==0 ' failed.");

	// The refused unlock left the count at zero: one lock locks again.
	ASSERT_EQ(Memory::lock(mid), OK);
	EXPECT_TRUE(Memory::is_locked(mid));
	Memory::unlock(mid);
	EXPECT_FALSE(Memory::is_locked(mid));
	Memory::free_dynamic(mid);
	expect_no_reports();
}

TEST_F(MemoryTest, LockCountDoesNotWrap) {
	MID mid = Memory::alloc_dynamic(4, "deep");
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		ASSERT_EQ(Memory::lock(mid), OK);
	// A count that wrapped to zero here would make the block look unlocked, and it could then be
	// freed or resized while its address is in use.
	EXPECT_EQ(Memory::lock(mid), ERR_LOCKED);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' alloc_item->lock==MAX_LOCKS ' failed. returned: ERR_LOCKED");
	EXPECT_TRUE(Memory::is_locked(mid));

	// Exactly MAX_LOCKS unlocks must release the block, without a report, which shows that the
	// refused lock was not counted.
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_LOCKS; i++)
		Memory::unlock(mid);
	EXPECT_FALSE(Memory::is_locked(mid));
	Memory::free_dynamic(mid);
	expect_no_reports();
}

TEST_F(MemoryTest, LockedBlockIsNeitherFreedNorResized) {
	MID mid = Memory::alloc_dynamic(4, "locked");
	ASSERT_EQ(Memory::lock(mid), OK);
	void *address = Memory::get(mid);
	memcpy(address, "abc", 4);

	// The free has no return value, so the report and the state checks below are the only evidence
	// that it was refused.
	Memory::free_dynamic(mid);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' true ' failed.");
	EXPECT_EQ(Memory::resize_dynamic(mid, 64), ERR_LOCKED);
	expect_single_report(DYNAMIC_MALLOC, "Condition ' alloc_item->lock>0 ' failed. returned: ERR_LOCKED");

	EXPECT_TRUE(Memory::is_valid(mid));
	EXPECT_EQ(Memory::get_size(mid), 4);
	// Same address and contents as before: a resize that moved the block would have left the
	// pointer of the lock's holder dangling.
	EXPECT_EQ(Memory::get(mid), address);
	EXPECT_STREQ(static_cast<const char *>(address), "abc");

	Memory::unlock(mid);
	Memory::free_dynamic(mid);
	expect_no_reports();
}

TEST_F(MemoryTest, NullHandlesAreRefusedInTheOrderOfTheChecks) {
	// A default handle fails the pool index check first; a null handle that
	// names a registered pool fails the null check.
	MID none;
	EXPECT_TRUE(none.is_null());
	EXPECT_EQ(none._pool_index, -1);
	EXPECT_EQ(none._check, 0u);
	// Null except for its pool index, which names a registered pool. It gets past the index check
	// and so reaches the null check behind it.
	MID null_in_pool;
	null_in_pool._pool_index = DEFAULT_MEMORY_POOL;

	struct Case {
		const char *name;
		// Answers whether the call returned its refusal value. unlock and free_dynamic return
		// nothing, so their entries always answer true and rest on the report alone.
		std::function<bool(MID)> refused;
		const char *default_message;
		const char *null_message;
	};
	// resize_dynamic tests for null before it looks at the pool index, so both of its messages are
	// the same. The other operations check the index first.
	const Case cases[] = {
		{ "lock", [](MID m) { return Memory::lock(m) == ERR_INVALID_PARAMETER; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed. returned: ERR_INVALID_PARAMETER" },
		{ "get", [](MID m) { return Memory::get(m) == nullptr; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed. returned: 0" },
		{ "lock_get", [](MID m) { return Memory::lock_get(m) == nullptr; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed. returned: nullptr" },
		{ "is_locked", [](MID m) { return !Memory::is_locked(m); }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed. returned: false" },
		{ "get_size", [](MID m) { return Memory::get_size(m) == -1; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed. returned: -1" },
		{ "unlock", [](MID m) { Memory::unlock(m); return true; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed." },
		{ "free_dynamic", [](MID m) { Memory::free_dynamic(m); return true; }, BAD_MID_POOL,
				"Condition ' p_MID.is_null() ' failed." },
		{ "resize_dynamic", [](MID m) { return Memory::resize_dynamic(m, 8) == ERR_PARAMETER_RANGE_ERROR; },
				"Condition ' p_MID.is_null() ' failed. returned: ERR_PARAMETER_RANGE_ERROR",
				"Condition ' p_MID.is_null() ' failed. returned: ERR_PARAMETER_RANGE_ERROR" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_TRUE(c.refused(none));
		expect_single_report(MEMORY, c.default_message);
		EXPECT_TRUE(c.refused(null_in_pool));
		expect_single_report(MEMORY, c.null_message);
	}

	// is_valid is a query, so a null handle is an ordinary false answer and leaves no report,
	// whether or not it names a pool.
	EXPECT_FALSE(Memory::is_valid(none));
	EXPECT_FALSE(Memory::is_valid(null_in_pool));
	expect_no_reports();
}

TEST_F(MemoryTest, AllocationFromAnUnregisteredPoolIsRefused) {
	// Only pool 0 is registered, so 1 is the first unused index, while -1 and MAX_MEMORY_POOLS lie
	// just outside the table on either side.
	for (int pool : { -1, 1, int(MAX_MEMORY_POOLS) }) {
		SCOPED_TRACE(pool);
		EXPECT_EQ(Memory::alloc_dynamic(8, "nowhere", pool), MID());
		expect_single_report(MEMORY, "Index p_pool_index out of size (memory_pools_in_use).");
	}
	Memory::add_dynamic_pool(nullptr);
	expect_single_report(MEMORY, "Condition ' !p_pool ' failed.");
}

TEST_F(MemoryTest, DynamicPoolHoldsAtMost32768BlocksAndFindsAFreedItemAgain) {
	// A pool of our own, so the process pool is not exhausted.
	std::unique_ptr<MemoryPoolDynamicMalloc> pool(new MemoryPoolDynamicMalloc);
	std::vector<MID> blocks;
	for (int i = 0; i < MemoryPoolDynamicMalloc::MAX_ALLOCS; i++) {
		MID block = pool->alloc_mem(1, "block");
		ASSERT_FALSE(block.is_null()) << "block " << i;
		blocks.push_back(block);
	}
	// Each block is one byte, so the bytes in use equal the number of blocks.
	EXPECT_EQ(pool->get_total_mem_used(), int(MemoryPoolDynamicMalloc::MAX_ALLOCS));

	EXPECT_TRUE(pool->alloc_mem(1, "one too many").is_null());
	expect_single_report(DYNAMIC_MALLOC, "Condition ' free_idx==-1 ' failed. returned: MemoryPoolDynamic_Handle()");

	// Frees a single item in the middle of a full pool. The last item handed out lies elsewhere,
	// so the search has to go round the array to find it.
	pool->free_mem(blocks[1000]);
	MID again = pool->alloc_mem(1, "again");
	EXPECT_EQ(again._item, blocks[1000]._item);
	// The old handle is stale now that the item is reused, and freeing it in the loop below would
	// be refused and reported.
	blocks[1000] = again;

	for (const MID &block : blocks)
		pool->free_mem(block);
	EXPECT_EQ(pool->get_total_mem_used(), 0);
	expect_no_reports();
}

// Pools are never removed from the table, so it is filled in a child process
// that ends right after the checks: its exit code tells the parent.
TEST_F(MemoryDeathTest, PoolTableHoldsSixteenPools) {
	// The child exits with 0 only if the checks in fill_pool_table passed. The empty pattern
	// places no demand on what it writes to stderr.
	EXPECT_EXIT(exit(fill_pool_table() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// ---- object allocation ----

TEST_F(MemoryTest, MemnewConstructsAndMemdeleteDestroys) {
	Counted *object = memnew(Counted(7));
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->value, 7);
	memdelete(object);
	EXPECT_EQ(lifecycle, (std::vector<std::string>{ "ctor 7", "dtor 7" }));
	expect_no_reports();
}

TEST_F(MemoryTest, MemdeleteThroughASecondBaseFreesTheWholeObject) {
	OtherBase *second = memnew(Derived);
	ASSERT_NE(second, nullptr);
	// The second base does not start the block; freeing from its address
	// would corrupt the heap (the sanitizer run checks).
	ASSERT_NE(static_cast<void *>(second), static_cast<void *>(static_cast<Derived *>(second)));
	// memdelete has to free from the start of the whole Derived object, not from the address it is
	// given. The log shows that the virtual destructor ran the full chain, with the bases
	// destroyed in reverse order of declaration.
	memdelete(second);
	EXPECT_EQ(lifecycle, (std::vector<std::string>{ "~Derived", "~OtherBase", "~Base" }));
	expect_no_reports();
}

TEST_F(MemoryTest, MemdeleteRefusesNull) {
	memdelete(static_cast<Counted *>(nullptr));
	expect_single_report(MEMORY_HEADER, "Condition ' !p_class ' failed.");
	// The array form reads its element count from in front of the elements, so null has to be
	// refused before that read.
	memdelete_arr(static_cast<Counted *>(nullptr));
	expect_single_report(MEMORY_HEADER, "Condition ' !p_class ' failed.");
}

TEST_F(MemoryTest, NothingIsConstructedWhenThePoolGivesNoBlock) {
	// Becomes the singleton for this test and gives the role back when it is destroyed. It refuses
	// silently, so any report seen below comes from the code above the pool.
	RefusingStaticPool refusing;
	refusing.refuse_alloc = true;

	EXPECT_EQ(memnew(Counted(7)), nullptr);
	expect_no_reports();
	EXPECT_EQ(memnew_arr(Counted, 3), nullptr);
	expect_single_report(MEMORY_HEADER, "Condition ' !mem ' failed. returned: failptr");
	EXPECT_TRUE(lifecycle.empty());
}

TEST_F(MemoryTest, CountedArrayBuildsAndDestroysInAscendingOrder) {
	Counted *array = memnew_arr(Counted, 3);
	ASSERT_NE(array, nullptr);
	EXPECT_EQ(lifecycle, (std::vector<std::string>{ "ctor 0", "ctor 1", "ctor 2" }));
	lifecycle.clear();
	// Elements are destroyed from first to last, the opposite of the language's own delete[].
	// Types whose elements depend on one another must not expect the reverse order.
	memdelete_arr(array);
	EXPECT_EQ(lifecycle, (std::vector<std::string>{ "dtor 0", "dtor 1", "dtor 2" }));

	lifecycle.clear();
	// An empty array is null and not an error. Such a result must not be passed to memdelete_arr,
	// which reports null.
	EXPECT_EQ(memnew_arr(Counted, 0), nullptr);
	EXPECT_TRUE(lifecycle.empty());
	expect_no_reports();
}

struct WideRecord {
	double real;
	Uint64 bits;
};

// Asks for 16-byte alignment explicitly, so an element count stored in front of the array must
// take up enough room to keep the elements on that boundary.
struct alignas(16) Aligned16 {
	Uint64 low, high;
};

// T must be assignable and free of padding bytes, because elements are compared with memcmp and an
// assignment need not copy padding.
template <class T>
void check_array_alignment(T p_value) {
	for (int count : { 1, 3, 17 }) {
		T *array = memnew_arr(T, count);
		ASSERT_NE(array, nullptr);
		// The first element is held to the strictest fundamental alignment for each T, even char,
		// so the room kept in front of it does not depend on the element type.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % alignof(std::max_align_t), 0u) << "count " << count;
		// Misaligned element access would stop the sanitizer run here.
		for (int i = 0; i < count; i++)
			array[i] = p_value;
		for (int i = 0; i < count; i++)
			EXPECT_EQ(memcmp(&array[i], &p_value, sizeof(T)), 0);
		memdelete_arr(array);
	}
}

TEST_F(MemoryTest, CountedArrayElementsAreAlignedForAnyType) {
	check_array_alignment(WideRecord{ 2.5, 0x0123456789abcdefULL });
	check_array_alignment(Uint64(0xfedcba9876543210ULL));
	check_array_alignment(Aligned16{ 1, 2 });
	// One-byte elements: the array start must be aligned although the type itself asks for
	// nothing.
	check_array_alignment('x');
	expect_no_reports();
}

TEST_F(MemoryTest, CountedArrayRefusesSizesPastIntMax) {
	const char *overflow = "Condition ' size_overflows(p_elements, sizeof(T), MEMORY_ARRAY_HEADER_SIZE) ' failed. returned: failptr";
	// With a 32-bit int, INT_MAX / 1024 + 1 is 2097152, and that many elements of 1024 bytes make
	// 2147483648 bytes, one more than INT_MAX.
	struct Kilo {
		char bytes[1024];
	};
	// 2^31 bytes of elements; elements that fit only without the header; a
	// negative count.
	EXPECT_EQ(memnew_arr(Kilo, INT_MAX / 1024 + 1), nullptr);
	expect_single_report(MEMORY_HEADER, overflow);
	// INT_MAX - 8 chars are within the limit on their own. The refusal comes from adding the array
	// header, which takes more than the 8 bytes left.
	EXPECT_EQ(memnew_arr(char, INT_MAX - 8), nullptr);
	expect_single_report(MEMORY_HEADER, overflow);
	// Converted to size_t, -1 becomes the largest value, so the size check catches it without a
	// separate test for negative counts.
	EXPECT_EQ(memnew_arr(char, -1), nullptr);
	expect_single_report(MEMORY_HEADER, overflow);
}

TEST_F(MemoryTest, PlacementChecksTheRoomAvailable) {
	alignas(Counted) unsigned char room[sizeof(Counted)];
	// The second argument of the placement form states how many bytes are available, and it is
	// compared with the size of the object. The buffer itself must be aligned by the caller, as
	// done here.
	Counted *placed = new (room, sizeof(room), "room") Counted(3);
	EXPECT_EQ(static_cast<void *>(placed), static_cast<void *>(room));
	EXPECT_EQ(placed->value, 3);
	// The storage is a local array, so the object is ended by calling its destructor directly.
	// memdelete would try to free stack memory.
	placed->~Counted();
	expect_no_reports();

	lifecycle.clear();
	// One byte short is enough to be refused. The allocation function returns null and the
	// constructor is skipped, so nothing is written to the buffer.
	EXPECT_EQ(new (room, sizeof(room) - 1, "too small") Counted(4), nullptr);
	EXPECT_TRUE(lifecycle.empty());
	expect_single_report(MEMORY, "Condition ' check < p_size ' failed. returned: failptr");

	// The variant without a description reports from the typedefs header.
	placed = new (room, sizeof(room)) Counted(5);
	EXPECT_EQ(static_cast<void *>(placed), static_cast<void *>(room));
	placed->~Counted();
	lifecycle.clear();
	EXPECT_EQ(new (room, sizeof(room) - 1) Counted(6), nullptr);
	EXPECT_TRUE(lifecycle.empty());
	expect_single_report("types/typedefs.h", "Condition ' p_bytes > p_alloc_check ' failed. returned: nil");
}

TEST_F(MemoryTest, ObjectPlacedBehindAPrefixInALockedDynamicBlock) {
	const size_t prefix = 16;
	MID mid;
	// Allocates prefix + sizeof(Counted) bytes from the dynamic pool, stores the handle in mid,
	// locks the block and constructs the object prefix bytes into it. The block stays locked,
	// since the object's address would not survive a move.
	Counted *placed = new (prefix, &mid) Counted(9);
	ASSERT_NE(placed, nullptr);
	EXPECT_TRUE(Memory::is_locked(mid));
	EXPECT_EQ(Memory::get_size(mid), int(sizeof(Counted) + prefix));
	EXPECT_EQ(reinterpret_cast<Uint8 *>(placed), static_cast<Uint8 *>(Memory::get(mid)) + prefix);
	expect_no_reports();

	// The handle must start out null.
	EXPECT_EQ(new (prefix, &mid) Counted(10), nullptr);
	expect_single_report(MEMORY, "Condition ' !p_mid->is_null() ' failed. returned: failptr");
	EXPECT_EQ(new (prefix, static_cast<MID *>(nullptr)) Counted(11), nullptr);
	expect_single_report(MEMORY, "Condition ' !p_mid ' failed. returned: failptr");
	// Neither refused call ran a constructor, and the first object was left alone.
	EXPECT_EQ(lifecycle, (std::vector<std::string>{ "ctor 9" }));

	// The order matters: the object is destroyed while its address is still held by the lock, and
	// the block is unlocked before the free, which refuses a locked block.
	placed->~Counted();
	Memory::unlock(mid);
	Memory::free_dynamic(mid);
	expect_no_reports();
}

} // namespace
