#include "drivers/libc/memory_pool_dynamic_malloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "types/error_macros.h"

// The heap underneath. A negative size is refused like a failed allocation
// without asking the heap, and a block never shrinks to 0 bytes: the heap's
// realloc would free it and leave the item pointing at freed memory.
void *MemoryPoolDynamicMalloc::heap_alloc(int p_bytes) {
	if (p_bytes < 0)
		return nullptr;
	void *kept = HeapBlockCache::ENABLED ? freed_blocks.take(p_bytes) : nullptr;
	return kept ? kept : ::malloc(MAX(p_bytes, 1));
}

void MemoryPoolDynamicMalloc::heap_free(void *p_ptr) {
	if (!HeapBlockCache::ENABLED || !freed_blocks.keep(p_ptr))
		::free(p_ptr);
}

static void *heap_realloc(void *p_ptr, int p_bytes) {
	return p_bytes < 0 ? nullptr : ::realloc(p_ptr, MAX(p_bytes, 1));
}

int MemoryPoolDynamicMalloc::find_free_item() const {
	for (int i = 0; i < MAX_ALLOCS; i++) {
		int idx = (last_alloc + i) % MAX_ALLOCS;
		if (!alloc_items[idx].ptr)
			return idx;
	}
	return -1;
}

MemoryPoolDynamicMalloc::AllocItem *MemoryPoolDynamicMalloc::get_item(const MemoryPoolDynamic_Handle &p_handle) {
	return static_cast<AllocItem *>(p_handle._item);
}

MemoryPoolDynamic_Handle MemoryPoolDynamicMalloc::alloc_mem(int p_bytes, const char *p_description) {
	int free_idx = find_free_item();
	ERR_FAIL_COND_V(free_idx==-1, MemoryPoolDynamic_Handle());
	last_alloc = free_idx;

	AllocItem &item = alloc_items[free_idx];
	item.ptr = heap_alloc(p_bytes);
	if (!item.ptr)
		return MemoryPoolDynamic_Handle();
	item.size = p_bytes;
	item.check = Uint16(check_count);
	check_count++;
	item.lock = 0;
	item.description = p_description;

	MemoryPoolDynamic_Handle handle;
	handle._check = item.check;
	handle._item = &item;
	return handle;
}

bool MemoryPoolDynamicMalloc::is_mem_valid(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND_V(p_handle.is_null(), false);
	AllocItem *alloc_item = get_item(p_handle);
	ERR_FAIL_COND_V(alloc_item<&alloc_items[0] || alloc_item>&alloc_items[MAX_ALLOCS-1], false);
	ERR_FAIL_COND_V(alloc_item->ptr==0, false);
	ERR_FAIL_COND_V(alloc_item->check!=get_check( p_handle ), false);
	return true;
}

void MemoryPoolDynamicMalloc::free_mem(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND(!is_mem_valid(p_handle));
	AllocItem *alloc_item = get_item(p_handle);
	if (alloc_item->lock > 0) {
		// Someone holds the address: the block stays.
		ERR_FAIL_COND(true);
	}
	heap_free(alloc_item->ptr);
	alloc_item->ptr = nullptr;
	alloc_item->size = 0;
	alloc_item->check = 0;
	alloc_item->lock = 0;
}

Error MemoryPoolDynamicMalloc::realloc_mem(MemoryPoolDynamic_Handle p_handle, int p_new_bytes) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), ERR_INVALID_PARAMETER);
	AllocItem *alloc_item = get_item(p_handle);
	ERR_FAIL_COND_V(alloc_item->lock>0, ERR_LOCKED);
	if (alloc_item->size == p_new_bytes)
		return OK;
	void *new_mem = heap_realloc(alloc_item->ptr, p_new_bytes);
	ERR_FAIL_COND_V(!new_mem, ERR_OUT_OF_MEMORY);
	alloc_item->ptr = new_mem;
	alloc_item->size = p_new_bytes;
	return OK;
}

int MemoryPoolDynamicMalloc::get_mem_size(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), -1);
	return get_item(p_handle)->size;
}

// Arrays lock and read their block on every access: these take the
// handle check inline too (flatten), as unlock_mem and lock_get_mem do.
__attribute__((flatten)) Error MemoryPoolDynamicMalloc::lock_mem(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), ERR_INVALID_PARAMETER);
	AllocItem *alloc_item = get_item(p_handle);
	// A wrapped count would read as unlocked while the address is in use.
	ERR_FAIL_COND_V(alloc_item->lock==MAX_LOCKS, ERR_LOCKED);
	alloc_item->lock++;
	return OK;
}

__attribute__((flatten)) void *MemoryPoolDynamicMalloc::get_mem(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), 0);
	AllocItem *alloc_item = get_item(p_handle);
	ERR_FAIL_COND_V(alloc_item->lock==0, 0);
	return alloc_item->ptr;
}

__attribute__((flatten)) void MemoryPoolDynamicMalloc::unlock_mem(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND(!is_mem_valid(p_handle));
	AllocItem *alloc_item = get_item(p_handle);
	ERR_FAIL_COND(alloc_item->lock==0);
	alloc_item->lock--;
}

// The checks of lock_mem and get_mem, the handle's made once. Arrays lock
// and unlock on every access: both take the handle check inline (flatten).
__attribute__((flatten)) void *MemoryPoolDynamicMalloc::lock_get_mem(MemoryPoolDynamic_Handle p_handle, bool *r_was_locked) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), nullptr);
	AllocItem *alloc_item = get_item(p_handle);
	ERR_FAIL_COND_V(alloc_item->lock==MAX_LOCKS, nullptr);
	if (r_was_locked)
		*r_was_locked = alloc_item->lock != 0;
	alloc_item->lock++;
	return alloc_item->ptr;
}

bool MemoryPoolDynamicMalloc::is_locked(MemoryPoolDynamic_Handle p_handle) {
	ERR_FAIL_COND_V(!is_mem_valid(p_handle), false);
	return get_item(p_handle)->lock != 0;
}

int MemoryPoolDynamicMalloc::get_total_mem_used() {
	// Summed wide and clamped: the blocks together may pass INT_MAX.
	Sint64 total = 0;
	for (int i = 0; i < MAX_ALLOCS; i++) {
		if (alloc_items[i].ptr)
			total += alloc_items[i].size;
	}
	return int(MIN(total, Sint64(INT_MAX)));
}

// Dynamic blocks grow by realloc (a serializer's output, an image): with
// the heap's default policy every large block is a fresh mapping whose
// pages fault in again, and each growth step copies into new memory. Blocks
// up to 32 MiB stay in the heap, and freed heap memory stays mapped up to
// 128 MiB, so a block that grows or comes back reuses warm pages.
const int HEAP_MMAP_THRESHOLD = 32 << 20;
const int HEAP_TRIM_THRESHOLD = 128 << 20;

MemoryPoolDynamicMalloc::MemoryPoolDynamicMalloc() :
		check_count(1),
		last_alloc(0),
		freed_blocks(CACHED_BLOCK_BYTES, MAX_CACHED_BYTES) {
	memset(alloc_items, 0, sizeof(alloc_items));
	mallopt(M_MMAP_THRESHOLD, HEAP_MMAP_THRESHOLD);
	mallopt(M_TRIM_THRESHOLD, HEAP_TRIM_THRESHOLD);
}
