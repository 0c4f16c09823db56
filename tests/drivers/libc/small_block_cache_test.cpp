#include "engine_test.h"

#include "drivers/libc/memory_pool_static_malloc.h"
#include "drivers/libc/small_block_cache.h"
#include "os/memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <vector>

namespace {

class SmallBlockCacheTest : public EngineTest {};

// Every block size against every request size around the classes: a block
// handed out always has room for the request, and a request it fits well
// enough (the same class) gets the kept block itself.
TEST_F(SmallBlockCacheTest, AHandedOutBlockAlwaysHasRoomForTheRequest) {
	SmallBlockCache cache;
	int reused = 0;
	for (size_t block_bytes = 1; block_bytes <= SmallBlockCache::MAX_BLOCK_BYTES + 24; block_bytes += 3) {
		for (size_t request = 1; request <= SmallBlockCache::MAX_BLOCK_BYTES + 24; request += 5) {
			void *block = malloc(block_bytes);
			size_t room = malloc_usable_size(block);
			if (!cache.keep(block)) {
				EXPECT_GT(room / SmallBlockCache::CLASS_BYTES, size_t(SmallBlockCache::MAX_BLOCK_BYTES / SmallBlockCache::CLASS_BYTES)) << block_bytes;
				free(block);
				continue;
			}
			void *taken = cache.take(request);
			if (taken) {
				EXPECT_EQ(taken, block);
				EXPECT_GE(room, request) << block_bytes << " for " << request;
				reused++;
			} else {
				// Left in the cache: the next request of its own class takes it.
				EXPECT_EQ(cache.take(room / SmallBlockCache::CLASS_BYTES * SmallBlockCache::CLASS_BYTES), block);
			}
			EXPECT_EQ(cache.get_cached_bytes(), 0u);
			free(block);
		}
	}
	EXPECT_GT(reused, 0);
}

// Blocks come back last kept first, and the cache stops keeping once it
// holds its limit, so a burst of frees never holds more than that.
TEST_F(SmallBlockCacheTest, KeepsUpToItsLimitAndGivesBackLastKeptFirst) {
	SmallBlockCache cache;
	std::vector<void *> blocks;
	size_t refused = 0;
	for (size_t held = 0; held <= SmallBlockCache::MAX_CACHED_BYTES + 4096; held += 64) {
		void *block = malloc(64);
		if (cache.keep(block))
			blocks.push_back(block);
		else {
			refused++;
			free(block);
		}
	}
	EXPECT_GT(refused, 0u);
	EXPECT_LE(cache.get_cached_bytes(), size_t(SmallBlockCache::MAX_CACHED_BYTES));
	EXPECT_GT(cache.get_cached_bytes(), size_t(SmallBlockCache::MAX_CACHED_BYTES) - 128);
	for (size_t i = blocks.size(); i-- > blocks.size() - 3;)
		EXPECT_EQ(cache.take(64), blocks[i]);
	for (int i = 0; i < 3; i++)
		free(blocks[blocks.size() - 1 - i]);
	// The rest goes with the cache.
}

TEST_F(SmallBlockCacheTest, LargerBlocksAndRequestsPassItBy) {
	SmallBlockCache cache;
	void *large = malloc(SmallBlockCache::MAX_BLOCK_BYTES + SmallBlockCache::CLASS_BYTES);
	EXPECT_FALSE(cache.keep(large));
	free(large);
	void *small = malloc(32);
	ASSERT_TRUE(cache.keep(small));
	EXPECT_EQ(cache.take(SmallBlockCache::MAX_BLOCK_BYTES + 1), nullptr);
	EXPECT_EQ(cache.take(32), small);
	free(small);
}

// Each thread has its own cache: a block freed on one thread is never
// handed out on another, so none needs a lock.
TEST_F(SmallBlockCacheTest, EachThreadHasItsOwnCache) {
	SmallBlockCache *here = SmallBlockCache::for_this_thread();
	if (!here)
		GTEST_SKIP() << "sanitizer build: the heap sees every block";
	SmallBlockCache *there = nullptr;
	std::thread other([&there] { there = SmallBlockCache::for_this_thread(); });
	other.join();
	EXPECT_NE(there, nullptr);
	EXPECT_NE(there, here);
}

// Through the static pool: small blocks freed are kept and handed out
// again, and a block the pool gives from the cache behaves as any other
// (filled, grown by realloc, freed).
TEST_F(SmallBlockCacheTest, TheStaticPoolReusesFreedSmallBlocks) {
	SmallBlockCache *cache = SmallBlockCache::for_this_thread();
	if (!cache)
		GTEST_SKIP() << "sanitizer build: the heap sees every block";
	const int COUNT = 100;
	std::vector<void *> blocks;
	for (int i = 0; i < COUNT; i++)
		blocks.push_back(Memory::alloc_static(48, "block"));
	// The heap may give more room than asked: each block is classed by the
	// room it has, rounded down.
	auto class_bytes = [](void *p_block) { return malloc_usable_size(p_block) / SmallBlockCache::CLASS_BYTES * SmallBlockCache::CLASS_BYTES; };
	size_t kept_bytes = 0;
	for (void *block : blocks)
		kept_bytes += class_bytes(block);
	size_t before = cache->get_cached_bytes();
	ASSERT_LE(before + kept_bytes, size_t(SmallBlockCache::MAX_CACHED_BYTES)) << "the cache is too full for the test";
	for (void *block : blocks)
		Memory::free_static(block);
	EXPECT_EQ(cache->get_cached_bytes(), before + kept_bytes);
	// A request of a block's class takes it, the last freed first.
	for (int i = COUNT - 1; i >= 0; i--) {
		ASSERT_GE(class_bytes(blocks[i]), 48u);
		EXPECT_EQ(Memory::alloc_static(class_bytes(blocks[i]) - SmallBlockCache::CLASS_BYTES + 1, "again"), blocks[i]);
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

} // namespace
