#ifndef MEMORY_POOL_DYNAMIC_MALLOC_H
#define MEMORY_POOL_DYNAMIC_MALLOC_H

#include "drivers/libc/heap_block_cache.h"
#include "os/memory_pool_dynamic.h"

// A dynamic pool over the platform heap. Its bookkeeping is a fixed table
// inside the object (about 768 KiB), so allocate the pool itself with plain
// new, never on the stack. A handle names a table item and carries the
// item's check value, so a stale handle is caught once its item is freed or
// reused. Freed blocks of up to CACHED_BLOCK_BYTES are kept in a
// HeapBlockCache for the next allocation of their size (arrays come and go
// in the same shapes); like the pool, it is used from the main thread only.
class MemoryPoolDynamicMalloc : public MemoryPoolDynamic {
public:
	enum {
		MAX_ALLOCS = 32768,
		MAX_LOCKS = 0xFFFF,
		CACHED_BLOCK_BYTES = 64 << 10,
		MAX_CACHED_BYTES = 32 << 20
	};

private:
	struct AllocItem {
		void *ptr; // null while the item is free
		int size;
		Uint16 check;
		Uint16 lock;
		const char *description; // the caller's text, not copied
	};

	AllocItem alloc_items[MAX_ALLOCS];
	Uint32 check_count;
	int last_alloc;
	HeapBlockCache freed_blocks;

	void *heap_alloc(int p_bytes);
	void heap_free(void *p_ptr);

	int find_free_item() const;
	static AllocItem *get_item(const MemoryPoolDynamic_Handle &p_handle);

public:
	MemoryPoolDynamic_Handle alloc_mem(int p_bytes, const char *p_description) override;
	// Final, so the operations that check a handle first can inline it.
	bool is_mem_valid(MemoryPoolDynamic_Handle p_handle) final;
	void free_mem(MemoryPoolDynamic_Handle p_handle) override;
	Error realloc_mem(MemoryPoolDynamic_Handle p_handle, int p_new_bytes) override;
	int get_mem_size(MemoryPoolDynamic_Handle p_handle) override;
	Error lock_mem(MemoryPoolDynamic_Handle p_handle) override;
	void *get_mem(MemoryPoolDynamic_Handle p_handle) override;
	void unlock_mem(MemoryPoolDynamic_Handle p_handle) override;
	bool is_locked(MemoryPoolDynamic_Handle p_handle) override;
	void *lock_get_mem(MemoryPoolDynamic_Handle p_handle, bool *r_was_locked) override;
	int get_total_mem_used() override;

	MemoryPoolDynamicMalloc();
	MemoryPoolDynamicMalloc(const MemoryPoolDynamicMalloc &) = delete;
	MemoryPoolDynamicMalloc &operator=(const MemoryPoolDynamicMalloc &) = delete;
};

#endif
