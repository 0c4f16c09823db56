#include "drivers/libc/small_block_cache.h"

#include <cstdlib>
#include <malloc.h>

void *SmallBlockCache::take(size_t p_bytes) {
	size_t size_class = (p_bytes + CLASS_BYTES - 1) / CLASS_BYTES;
	if (size_class >= CLASSES || !lists[size_class])
		return nullptr;
	FreeBlock *block = lists[size_class];
	lists[size_class] = block->next;
	cached_bytes -= size_class * CLASS_BYTES;
	return block;
}

bool SmallBlockCache::keep(void *p_block) {
	// Rounded down: every request of this class fits the block.
	size_t size_class = malloc_usable_size(p_block) / CLASS_BYTES;
	size_t bytes = size_class * CLASS_BYTES;
	if (size_class == 0 || size_class >= CLASSES || cached_bytes + bytes > MAX_CACHED_BYTES)
		return false;
	FreeBlock *block = static_cast<FreeBlock *>(p_block);
	block->next = lists[size_class];
	lists[size_class] = block;
	cached_bytes += bytes;
	return true;
}

SmallBlockCache::~SmallBlockCache() {
	for (FreeBlock *&list : lists) {
		while (list) {
			FreeBlock *block = list;
			list = block->next;
			::free(block);
		}
	}
	cached_bytes = 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
SmallBlockCache *SmallBlockCache::for_this_thread() {
	return nullptr;
}
#else
namespace {

// Blocks are freed after the thread's cache is gone (by destructors of
// statics, at exit): this flag, which has no destructor, stays readable
// and sends them straight to the heap.
thread_local bool cache_destroyed = false;

struct ThreadCache {
	SmallBlockCache cache;
	~ThreadCache() { cache_destroyed = true; }
};

thread_local ThreadCache thread_cache;

} // namespace

SmallBlockCache *SmallBlockCache::for_this_thread() {
	return cache_destroyed ? nullptr : &thread_cache.cache;
}
#endif
