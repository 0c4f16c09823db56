/*
 * Exercises the pool allocator on small arenas: placement, compaction, locking, id checks,
 * rounding and refused construction. Tests that care where chunks land pass in their own buffer,
 * so the address from get can be turned into an offset. A refused call is checked twice, by its
 * return value or the state it leaves and by the exact reports it raised. Reports therefore have
 * to be consumed after each refusal, before the next expectation reads them. In pools built with
 * locking, a chunk must be locked before its bytes are touched and unlocked before it can move or
 * be freed.
 */
#include "engine_test.h"
#include "os/memory_test_support.h"

#include "os/memory.h"
#include "types/pool_allocator.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char *POOL = "types/pool_allocator.cpp";
const char *BAD_LENGTH = "Condition ' entry_array[entry].len==0 ' failed. returned: 0";
const char *BAD_CHECK = "Condition ' entry_array[entry].check!=check ' failed. returned: 0";
const char *BAD_INDEX = "Index entry out of size (entry_max).";
// Raised by get after the lookup's own report; get_size and free raise the shorter "!e" instead.
const char *NO_ENTRY = "Condition ' !e ' failed. returned: 0";

typedef PoolAllocator::ID ID;

class PoolAllocatorTest : public EngineTest {
protected:
	// Fills a chunk with its own letter so moves can be checked afterwards.
	static void stamp(PoolAllocator &p_pool, ID p_id, char p_letter) {
		// In a locking pool the chunk has to be locked first: get returns null for an unlocked
		// one, and memset would write through it.
		memset(p_pool.get(p_id), p_letter, p_pool.get_size(p_id));
	}
	static bool holds(PoolAllocator &p_pool, ID p_id, char p_letter) {
		const char *bytes = static_cast<const char *>(p_pool.get(p_id));
		for (int i = 0; i < p_pool.get_size(p_id); i++) {
			if (bytes[i] != p_letter)
				return false;
		}
		return true;
	}
	// Distance in bytes from the start of the arena, meaningful only when the pool was built on
	// p_arena and get accepts the id.
	static int offset(PoolAllocator &p_pool, ID p_id, const void *p_arena) {
		return int(static_cast<const Uint8 *>(p_pool.get(p_id)) - static_cast<const Uint8 *>(p_arena));
	}
};

TEST_F(PoolAllocatorTest, RefusesEmptyAndOversizedRequests) {
	PoolAllocator pool(64);
	EXPECT_EQ(pool.get_free_mem(), 64);
	EXPECT_EQ(pool.alloc(0), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	expect_single_report(POOL, "Condition ' p_size<1 ' failed. returned: POOL_ALLOCATOR_INVALID_ID");
	// One byte more than the 64 that are free, so the size alone is refused.
	EXPECT_EQ(pool.alloc(65), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	expect_single_report(POOL, "Condition ' p_size>free_mem ' failed. returned: POOL_ALLOCATOR_INVALID_ID");
	// The chunk is valid and 16 bytes would fit, yet resize refuses: the reported condition is the
	// constant true.
	EXPECT_EQ(pool.resize(pool.alloc(8), 16), ERR_UNAVAILABLE);
	expect_single_report(POOL, "Condition ' true ' failed. returned: ERR_UNAVAILABLE");
}

TEST_F(PoolAllocatorTest, FreedHoleIsReusedWithoutMovingAnything) {
	Uint8 arena[48];
	PoolAllocator pool(arena, sizeof(arena), 8, false);
	// Declarators are initialised left to right, which puts a, b and c at 0, 16 and 32 and fills
	// the arena.
	ID a = pool.alloc(16), b = pool.alloc(16), c = pool.alloc(16);
	stamp(pool, a, 'a');
	stamp(pool, c, 'c');
	pool.free(b);
	EXPECT_EQ(pool.get_free_mem(), 16);

	// The only free bytes are b's old 16-31, so d fits there without compaction.
	ID d = pool.alloc(16);
	ASSERT_NE(d, PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	EXPECT_EQ(offset(pool, a, arena), 0);
	EXPECT_EQ(offset(pool, d, arena), 16);
	EXPECT_EQ(offset(pool, c, arena), 32);
	EXPECT_TRUE(holds(pool, a, 'a'));
	EXPECT_TRUE(holds(pool, c, 'c'));
	EXPECT_EQ(pool.get_free_mem(), 0);
	expect_no_reports();
}

// Four 16-byte chunks fill a 64-byte arena; freeing the first and third
// leaves two 16-byte holes, so a 32-byte request has to compact.
TEST_F(PoolAllocatorTest, CompactionSlidesUnlockedChunksDown) {
	Uint8 arena[64];
	PoolAllocator pool(arena, sizeof(arena), 8, true);
	ID a = pool.alloc(16), b = pool.alloc(16), c = pool.alloc(16), d = pool.alloc(16);
	// Only b and d are locked, to be stamped; a and c stay unlocked so that they can be freed.
	for (ID id : { b, d })
		pool.lock(id);
	stamp(pool, b, 'b');
	stamp(pool, d, 'd');
	pool.unlock(b);
	pool.unlock(d);
	pool.free(a);
	pool.free(c);

	ID e = pool.alloc(32);
	ASSERT_NE(e, PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	// Locked again because get needs it, and only after the alloc, since a lock held earlier would
	// have pinned the chunks.
	for (ID id : { b, d, e })
		pool.lock(id);
	EXPECT_EQ(offset(pool, b, arena), 0);
	EXPECT_EQ(offset(pool, d, arena), 16);
	EXPECT_EQ(offset(pool, e, arena), 32);
	EXPECT_TRUE(holds(pool, b, 'b'));
	EXPECT_TRUE(holds(pool, d, 'd'));
	expect_no_reports();
}

TEST_F(PoolAllocatorTest, LockedChunkInTheWayStopsCompaction) {
	Uint8 arena[64];
	PoolAllocator pool(arena, sizeof(arena), 8, true);
	ID a = pool.alloc(16), b = pool.alloc(16), c = pool.alloc(16), d = pool.alloc(16);
	pool.lock(b);
	pool.lock(d);
	stamp(pool, b, 'b');
	stamp(pool, d, 'd');
	pool.unlock(d);
	pool.free(a);
	pool.free(c);

	// b is pinned at 16: d slides down next to it, but the holes left (0-16
	// and 48-64) are still apart.
	EXPECT_EQ(pool.alloc(32), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	expect_single_report(POOL, "memory can't be compacted further");
	pool.lock(d);
	EXPECT_EQ(offset(pool, b, arena), 16);
	EXPECT_EQ(offset(pool, d, arena), 32);
	EXPECT_TRUE(holds(pool, d, 'd'));
	pool.unlock(d);

	// Unpinned, b moves too and the request fits.
	pool.unlock(b);
	// With b at 0 and d at 16, the free bytes join into 32-63, just what e needs.
	ID e = pool.alloc(32);
	ASSERT_NE(e, PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	for (ID id : { b, d, e })
		pool.lock(id);
	EXPECT_EQ(offset(pool, b, arena), 0);
	EXPECT_EQ(offset(pool, d, arena), 16);
	EXPECT_EQ(offset(pool, e, arena), 32);
	EXPECT_TRUE(holds(pool, b, 'b'));
	EXPECT_TRUE(holds(pool, d, 'd'));
	expect_no_reports();
}

TEST_F(PoolAllocatorTest, EntryTableLimitsTheChunkCount) {
	// Four bytes of arena per entry, so the table of 256 runs out first and the report names the
	// entry count, not free memory.
	PoolAllocator pool(1024);
	for (int i = 0; i < 256; i++)
		ASSERT_NE(pool.alloc(1), PoolAllocator::POOL_ALLOCATOR_INVALID_ID) << "chunk " << i;
	EXPECT_EQ(pool.alloc(1), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
	expect_single_report(POOL, "entry_count==entry_max");
}

TEST_F(PoolAllocatorTest, StaleAndForeignIdsAreRefused) {
	PoolAllocator pool(64);
	ID freed = pool.alloc(8);
	pool.free(freed);

	EXPECT_EQ(pool.get(freed), nullptr);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ BAD_LENGTH, NO_ENTRY }));
	take_reports();

	// The freed entry is taken again with the next check value.
	ID reused = pool.alloc(8);
	// The entry index sits above the low 8 bits of an id. Both ids name the same entry and differ
	// only in the check value below it.
	ASSERT_EQ(reused >> 8, freed >> 8);
	struct Case {
		ID id;
		const char *lookup;
	};
	// The entry is in use again, so freed now fails on its check value instead of its length. 256
	// << 8 names entry 256, the first past a table of 256 (0-255); INT_MAX names entry 8388607.
	const Case cases[] = {
		{ freed, BAD_CHECK },
		{ -1, BAD_INDEX },
		{ 256 << 8, BAD_INDEX },
		{ INT_MAX, BAD_INDEX },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		EXPECT_EQ(pool.get_size(c.id), 0);
		EXPECT_EQ(report_messages(), (std::vector<std::string>{ c.lookup, "!e" }));
		take_reports();
		pool.free(c.id);
		EXPECT_EQ(report_messages(), (std::vector<std::string>{ c.lookup, "!e" }));
		take_reports();
	}
	// The refused free calls, one of them with an old id of this very entry, must leave the live
	// chunk alone.
	EXPECT_EQ(pool.get_size(reused), 8);
	expect_no_reports();
}

TEST_F(PoolAllocatorTest, LockingAllocatorHandsOutOnlyLockedChunks) {
	PoolAllocator pool(8, 64, true, 4);
	ID id = pool.alloc(8);

	EXPECT_EQ(pool.get(id), nullptr);
	expect_single_report(POOL, "e->lock == 0");
	pool.unlock(id);
	expect_single_report(POOL, "e->lock == 0");

	ASSERT_EQ(pool.lock(id), OK);
	EXPECT_NE(pool.get(id), nullptr);
	pool.free(id);
	expect_single_report(POOL, "e->lock");
	// The refused free left the chunk in place with its size.
	EXPECT_EQ(pool.get_size(id), 8);

	EXPECT_EQ(pool.lock(-1), ERR_INVALID_PARAMETER);
	EXPECT_EQ(report_messages(), (std::vector<std::string>{ BAD_INDEX, "!e" }));
	take_reports();

	pool.unlock(id);
	pool.free(id);
	EXPECT_EQ(pool.get_free_mem(), 64);
	expect_no_reports();
}

// Space is taken in whole multiples of the alignment while get_size keeps the requested size: 5
// and 3 bytes cost 64 each, leaving 128 of 256.
TEST_F(PoolAllocatorTest, AlignedAllocatorRoundsSizesAndPositions) {
	PoolAllocator pool(64, 256, false, 8);
	ID first = pool.alloc(5);
	ID second = pool.alloc(3);
	EXPECT_EQ(pool.get_size(first), 5);
	EXPECT_EQ(pool.get_free_mem(), 256 - 64 - 64);
	for (ID id : { first, second })
		EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.get(id)) % 64, 0u);

	// With alignment 4, 5 bytes round up to 8, leaving 24 of 32.
	PoolAllocator by_four(4, 32, false, 8);
	by_four.alloc(5);
	EXPECT_EQ(by_four.get_free_mem(), 24);
	expect_no_reports();
}

TEST_F(PoolAllocatorTest, RefusedConstructionLeavesAnAllocatorThatRefusesEverything) {
	struct Case {
		const char *name;
		// Construction is deferred to the loop, so each case's reports are raised and taken within
		// its own turn.
		std::function<PoolAllocator *()> make;
		std::vector<FileMessage> reports;
	};
	const Case cases[] = {
		{ "alignment 0", [] { return memnew(PoolAllocator(0, 64, false, 8)); },
				{ { POOL, "Condition ' p_align<1 ' failed." } } },
		{ "arena past INT_MAX", [] { return memnew(PoolAllocator(16, INT_MAX - 8, false, 8)); },
				{ { POOL, "Condition ' size_overflows(p_size, 1, p_align) ' failed." } } },
		{ "negative size", [] { return memnew(PoolAllocator(-1)); },
				{ { POOL, "Condition ' p_size<0 ' failed." } } },
		{ "empty arena", [] { return memnew(PoolAllocator(0)); },
				{ { "drivers/libc/memory_pool_static_malloc.cpp", "Condition ' p_bytes==0 ' failed. returned: 0" },
						{ POOL, "Condition ' !mem_ptr ' failed." } } },
		{ "too many entries", [] { return memnew(PoolAllocator(4, 64, false, INT_MAX)); },
				{ { POOL, "Condition ' p_max_entries<0 || p_max_entries>MAX_ENTRIES ' failed." } } },
		{ "negative entries", [] { return memnew(PoolAllocator(4, 64, false, -1)); },
				{ { POOL, "Condition ' p_max_entries<0 || p_max_entries>MAX_ENTRIES ' failed." } } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		PoolAllocator *pool = c.make();
		EXPECT_EQ(file_messages(take_reports()), c.reports);
		EXPECT_EQ(pool->alloc(1), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
		EXPECT_EQ(pool->get(0), nullptr);
		EXPECT_LE(pool->get_free_mem(), 0);
		// The reports of the refused alloc and get are dropped here so they don't count against
		// the next case.
		take_reports();
		memdelete(pool);
	}
}

TEST_F(PoolAllocatorTest, ArenaAllocationFailureIsReported) {
	// Declared before the pool, so it is destroyed after it, and set to refuse before the
	// constructor asks for its 64 bytes.
	RefusingStaticPool refusing;
	refusing.refuse_alloc = true;
	PoolAllocator pool(64);
	expect_single_report(POOL, "Condition ' !mem_ptr ' failed.");
	EXPECT_EQ(pool.alloc(1), PoolAllocator::POOL_ALLOCATOR_INVALID_ID);
}

} // namespace
