#ifndef MEMORY_POOL_STATIC_MALLOC_H
#define MEMORY_POOL_STATIC_MALLOC_H

#include "os/memory_pool_static.h"

// The static pool as a thin layer over the platform heap, with each
// thread's HeapBlockCache in front of it for small blocks. It keeps no
// record of its blocks, so its listing operations answer nothing.
class MemoryPoolStaticMalloc : public MemoryPoolStatic {
	int debug_level;

public:
	void set_debug_level(int p_level) override;
	void *alloc(size_t p_bytes, const char *p_description) override;
	void *realloc(void *p_ptr, size_t p_bytes) override;
	void free(void *p_ptr) override;
	int get_total_mem_used() override;
	int get_alloc_count() override;
	void *get_alloc_ptr(int p_index) override;
	const char *get_alloc_description(int p_index) override;
	int get_alloc_size(int p_index) override;
	void debug_print_all_memory() override;

	MemoryPoolStaticMalloc();
};

#endif
