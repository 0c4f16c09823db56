#include "drivers/libc/heap_block_cache.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>

namespace {

// Rounded down: every request of this class fits the block.
size_t class_of_block(void *p_block) {
	return (malloc_usable_size(p_block) + HeapBlockCache::HEADER_BYTES) / HeapBlockCache::CLASS_BYTES;
}

size_t class_of_smallest_block() {
	void *probe = ::malloc(1);
	size_t size_class = probe ? class_of_block(probe) : 0;
	::free(probe);
	return size_class;
}

} // namespace

HeapBlockCache::HeapBlockCache(size_t p_max_block_bytes, size_t p_max_cached_bytes) :
		lists((p_max_block_bytes + HEADER_BYTES + CLASS_BYTES - 1) / CLASS_BYTES + 1), smallest_class(class_of_smallest_block()), max_cached_bytes(p_max_cached_bytes) {}

void *HeapBlockCache::take(size_t p_bytes) {
	// Rounded up: a block of this class has at least this much room.
	size_t size_class = std::max((p_bytes + HEADER_BYTES + CLASS_BYTES - 1) / CLASS_BYTES, smallest_class);
	if (size_class >= lists.size() || !lists[size_class])
		return nullptr;
	FreeBlock *block = lists[size_class];
	lists[size_class] = block->next;
	// A kept block has gone cold since it was freed; the next one of its
	// class is fetched now, so that taking it does not wait on memory.
	if (block->next)
		__builtin_prefetch(block->next);
	cached_bytes -= size_class * CLASS_BYTES;
	return block;
}

bool HeapBlockCache::keep(void *p_block) {
	size_t size_class = class_of_block(p_block);
	size_t bytes = size_class * CLASS_BYTES;
	if (size_class >= lists.size() || cached_bytes + bytes > max_cached_bytes)
		return false;
	FreeBlock *block = static_cast<FreeBlock *>(p_block);
	block->next = lists[size_class];
	lists[size_class] = block;
	cached_bytes += bytes;
	return true;
}

HeapBlockCache::~HeapBlockCache() {
	for (FreeBlock *&list : lists) {
		while (list) {
			FreeBlock *block = list;
			list = block->next;
			::free(block);
		}
	}
	cached_bytes = 0;
}

namespace {

// Blocks are freed after the thread's cache is gone (by destructors of
// statics, at exit): this flag, which has no destructor, stays readable
// and sends them straight to the heap.
thread_local bool small_cache_destroyed = false;

struct ThreadSmallBlocks {
	HeapBlockCache cache{ HeapBlockCache::SMALL_BLOCK_BYTES, HeapBlockCache::SMALL_CACHED_BYTES };
	~ThreadSmallBlocks() { small_cache_destroyed = true; }
};

} // namespace

HeapBlockCache *HeapBlockCache::small_blocks_of_this_thread() {
	if (!ENABLED || small_cache_destroyed)
		return nullptr;
	static thread_local ThreadSmallBlocks blocks;
	return &blocks.cache;
}
