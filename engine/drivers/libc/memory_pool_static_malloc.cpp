/*
 * Small blocks circulate between the caller and the calling thread's cache: alloc asks the cache
 * before the heap, and free offers the block back before the heap gets it.
 */
#include "drivers/libc/memory_pool_static_malloc.h"

#include <cstdlib>

#include "drivers/libc/heap_block_cache.h"
#include "types/error_macros.h"

void MemoryPoolStaticMalloc::set_debug_level(int p_level) {
	debug_level = p_level;
}

void *MemoryPoolStaticMalloc::alloc(size_t p_bytes, const char *p_description) {
	ERR_FAIL_COND_V(p_bytes==0, 0);
	// A null cache is an expected answer, and the request then goes straight to the heap.
	HeapBlockCache *cache = HeapBlockCache::small_blocks_of_this_thread();
	if (void *kept = cache ? cache->take(p_bytes) : nullptr)
		return kept;
	void *mem = ::malloc(p_bytes);
	ERR_FAIL_COND_V(!mem, 0);
	return mem;
}

void *MemoryPoolStaticMalloc::realloc(void *p_ptr, size_t p_bytes) {
	if (!p_ptr)
		return alloc(p_bytes, "");
	if (p_bytes == 0) {
		free(p_ptr);
		return nullptr;
	}
	// A block from the cache is still a heap block, so the heap can resize it. On failure this
	// gives null and the old block stays the caller's.
	return ::realloc(p_ptr, p_bytes);
}

void MemoryPoolStaticMalloc::free(void *p_ptr) {
	ERR_FAIL_COND(p_ptr==0);
	HeapBlockCache *cache = HeapBlockCache::small_blocks_of_this_thread();
	if (!cache || !cache->keep(p_ptr))
		::free(p_ptr);
}

int MemoryPoolStaticMalloc::get_total_mem_used() {
	return 0;
}

int MemoryPoolStaticMalloc::get_alloc_count() {
	return 0;
}

void *MemoryPoolStaticMalloc::get_alloc_ptr(int p_index) {
	return nullptr;
}

const char *MemoryPoolStaticMalloc::get_alloc_description(int p_index) {
	return "";
}

int MemoryPoolStaticMalloc::get_alloc_size(int p_index) {
	return 0;
}

void MemoryPoolStaticMalloc::debug_print_all_memory() {
}

MemoryPoolStaticMalloc::MemoryPoolStaticMalloc() :
		debug_level(LEVEL_NONE) {
}
