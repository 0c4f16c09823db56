#include "engine_test.h"

#include "drivers/libc/heap_block_cache.h"
#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "os/memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The cache's size classes follow the platform heap's chunk sizes, which
// the sanitizers' heap does not have; no pool uses a cache there.
class HeapBlockCacheTest : public EngineTest {
protected:
	void SetUp() override {
		EngineTest::SetUp();
		if (!HeapBlockCache::ENABLED)
			GTEST_SKIP() << "sanitizer build: the pools keep no blocks";
	}
};

// The class a block of the heap is kept in, as bytes.
size_t class_bytes_of(void *p_block) {
	return (malloc_usable_size(p_block) + HeapBlockCache::HEADER_BYTES) / HeapBlockCache::CLASS_BYTES * HeapBlockCache::CLASS_BYTES;
}

// The largest request a block of that class serves.
size_t largest_request_for(void *p_block) {
	return class_bytes_of(p_block) - HeapBlockCache::HEADER_BYTES;
}

// Every block size against every request size around the classes: a block
// handed out always has room for the request, and a request of its own
// class gets the kept block itself.
TEST_F(HeapBlockCacheTest, AHandedOutBlockAlwaysHasRoomForTheRequest) {
	const size_t MAX_BLOCK = 256;
	HeapBlockCache cache(MAX_BLOCK, 1 << 20);
	int reused = 0;
	for (size_t block_bytes = 1; block_bytes <= MAX_BLOCK + 24; block_bytes += 3) {
		for (size_t request = 1; request <= MAX_BLOCK + 24; request += 5) {
			SCOPED_TRACE(std::to_string(request) + " bytes from a block of " + std::to_string(block_bytes));
			void *block = malloc(block_bytes);
			size_t room = malloc_usable_size(block);
			if (!cache.keep(block)) {
				EXPECT_GT(room, MAX_BLOCK + HeapBlockCache::CLASS_BYTES);
				free(block);
				continue;
			}
			void *taken = cache.take(request);
			if (taken) {
				EXPECT_EQ(taken, block);
				EXPECT_GE(room, request);
				reused++;
			} else {
				// Left in the cache: a request of its own class takes it.
				EXPECT_EQ(cache.take(largest_request_for(block)), block);
			}
			EXPECT_EQ(cache.get_cached_bytes(), 0u);
			free(block);
		}
	}
	EXPECT_GT(reused, 0);
	// What the heap gives for a request is in that request's class.
	for (size_t request = 1; request <= MAX_BLOCK; request++) {
		void *block = malloc(request);
		ASSERT_TRUE(cache.keep(block));
		EXPECT_EQ(cache.take(request), block) << request;
		free(block);
	}
}

// Blocks come back last kept first, and the cache stops keeping once it
// holds its limit, so a burst of frees never holds more than that.
TEST_F(HeapBlockCacheTest, KeepsUpToItsLimitAndGivesBackLastKeptFirst) {
	const size_t LIMIT = 64 << 10;
	HeapBlockCache cache(256, LIMIT);
	std::vector<void *> blocks;
	size_t refused = 0;
	for (size_t held = 0; held <= LIMIT + 4096; held += 64) {
		void *block = malloc(64);
		if (cache.keep(block))
			blocks.push_back(block);
		else {
			refused++;
			free(block);
		}
	}
	EXPECT_GT(refused, 0u);
	EXPECT_LE(cache.get_cached_bytes(), LIMIT);
	EXPECT_GT(cache.get_cached_bytes(), LIMIT - 256);
	// Asked by class: after other frees the heap may give a request of 64
	// bytes a block of the next class.
	for (size_t i = blocks.size(); i-- > blocks.size() - 3;)
		EXPECT_EQ(cache.take(largest_request_for(blocks[i])), blocks[i]);
	for (int i = 0; i < 3; i++)
		free(blocks[blocks.size() - 1 - i]);
	// The rest goes with the cache.
}

TEST_F(HeapBlockCacheTest, LargerBlocksAndRequestsPassItBy) {
	HeapBlockCache cache(256, 1 << 20);
	void *large = malloc(256 + HeapBlockCache::CLASS_BYTES);
	EXPECT_FALSE(cache.keep(large));
	free(large);
	void *small = malloc(32);
	ASSERT_TRUE(cache.keep(small));
	EXPECT_EQ(cache.take(256 + HeapBlockCache::CLASS_BYTES), nullptr);
	EXPECT_EQ(cache.take(32), small);
	free(small);
}

// Each thread has its own cache of small blocks: a block freed on one
// thread is never handed out on another, so none needs a lock.
TEST_F(HeapBlockCacheTest, EachThreadHasItsOwnCache) {
	HeapBlockCache *here = HeapBlockCache::small_blocks_of_this_thread();
	ASSERT_NE(here, nullptr);
	HeapBlockCache *there = nullptr;
	std::thread other([&there] { there = HeapBlockCache::small_blocks_of_this_thread(); });
	other.join();
	EXPECT_NE(there, nullptr);
	EXPECT_NE(there, here);
}

// Through the static pool: small blocks freed are kept and handed out
// again, and a block the pool gives from the cache behaves as any other
// (filled, grown by realloc, freed).
TEST_F(HeapBlockCacheTest, TheStaticPoolReusesFreedSmallBlocks) {
	HeapBlockCache *cache = HeapBlockCache::small_blocks_of_this_thread();
	ASSERT_NE(cache, nullptr);
	const int COUNT = 100;
	std::vector<void *> blocks;
	for (int i = 0; i < COUNT; i++)
		blocks.push_back(Memory::alloc_static(48, "block"));
	// The heap may give more room than asked: each block is classed by the
	// room it has.
	size_t kept_bytes = 0;
	for (void *block : blocks)
		kept_bytes += class_bytes_of(block);
	size_t before = cache->get_cached_bytes();
	ASSERT_LE(before + kept_bytes, size_t(HeapBlockCache::SMALL_CACHED_BYTES)) << "the cache is too full for the test";
	for (void *block : blocks)
		Memory::free_static(block);
	EXPECT_EQ(cache->get_cached_bytes(), before + kept_bytes);
	// A request of a block's class takes it, the last freed first.
	for (int i = COUNT - 1; i >= 0; i--) {
		ASSERT_GE(largest_request_for(blocks[i]), 48u);
		EXPECT_EQ(Memory::alloc_static(largest_request_for(blocks[i]), "again"), blocks[i]);
	}
	EXPECT_EQ(cache->get_cached_bytes(), before);

	char *text = (char *)blocks[0];
	memset(text, 'x', 48);
	char *grown = (char *)Memory::realloc_static(text, 4096);
	ASSERT_NE(grown, nullptr);
	EXPECT_EQ(grown[47], 'x');
	Memory::free_static(grown);
	for (int i = 1; i < COUNT; i++)
		Memory::free_static(blocks[i]);
	expect_no_reports();
}

// Through a dynamic pool: an array block freed comes back for the next
// allocation of its size under a new handle; the old handle stays invalid
// and the pool counts only the live block.
TEST_F(HeapBlockCacheTest, TheDynamicPoolReusesFreedBlocksUnderNewHandles) {
	std::unique_ptr<MemoryPoolDynamicMalloc> pool(new MemoryPoolDynamicMalloc);
	const int SIZES[] = { 24, 100, 4104, 16392, MemoryPoolDynamicMalloc::CACHED_BLOCK_BYTES };
	for (int size : SIZES) {
		SCOPED_TRACE(size);
		MemoryPoolDynamic_Handle first = pool->alloc_mem(size, "first");
		ASSERT_EQ(pool->lock_mem(first), OK);
		void *address = pool->get_mem(first);
		memset(address, 0x5A, size);
		pool->unlock_mem(first);
		pool->free_mem(first);

		MemoryPoolDynamic_Handle second = pool->alloc_mem(size, "second");
		ASSERT_EQ(pool->lock_mem(second), OK);
		EXPECT_EQ(pool->get_mem(second), address);
		EXPECT_EQ(pool->get_mem_size(second), size);
		EXPECT_EQ(pool->get_total_mem_used(), size);
		EXPECT_EQ(pool->realloc_mem(second, size * 2), ERR_LOCKED);
		take_reports();
		pool->unlock_mem(second);
		EXPECT_EQ(pool->realloc_mem(second, size * 2), OK);
		EXPECT_FALSE(pool->is_mem_valid(first));
		take_reports();
		pool->free_mem(second);
		EXPECT_EQ(pool->get_total_mem_used(), 0);
	}
	expect_no_reports();
}

} // namespace
