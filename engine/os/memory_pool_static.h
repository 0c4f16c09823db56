#ifndef MEMORY_POOL_STATIC_H
#define MEMORY_POOL_STATIC_H

#include <cstddef>

// The process-wide allocator behind every engine object and buffer. The most
// recently constructed pool is the singleton; destroying it hands the role
// back to the pool it replaced, so get_singleton() never reaches a freed pool.
class MemoryPoolStatic {
	static MemoryPoolStatic *singleton;
	MemoryPoolStatic *replaced;

public:
	enum DebugLevel {
		LEVEL_NONE = 0,
		LEVEL_SUMMARY = 1,
		LEVEL_DETAIL = 2,
		LEVEL_INSANE = 3
	};

	static MemoryPoolStatic *get_singleton() { return singleton; }

	virtual void set_debug_level(int p_level) = 0;
	virtual void *alloc(size_t p_bytes, const char *p_description) = 0;
	virtual void *realloc(void *p_ptr, size_t p_bytes) = 0;
	virtual void free(void *p_ptr) = 0;
	virtual int get_total_mem_used() = 0;
	virtual int get_alloc_count() = 0;
	virtual void *get_alloc_ptr(int p_index) = 0;
	virtual const char *get_alloc_description(int p_index) = 0;
	virtual int get_alloc_size(int p_index) = 0;
	virtual void debug_print_all_memory() = 0;

	MemoryPoolStatic();
	MemoryPoolStatic(const MemoryPoolStatic &) = delete;
	MemoryPoolStatic &operator=(const MemoryPoolStatic &) = delete;
	virtual ~MemoryPoolStatic();
};

#endif
