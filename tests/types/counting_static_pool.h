#ifndef COUNTING_STATIC_POOL_H
#define COUNTING_STATIC_POOL_H

#include <string>
#include <vector>

#include "os/memory.h"

// Stands in as the static pool while it lives, passing every call on to the
// pool it replaced. It records the description of each allocation and
// refuses allocations once its budget is spent, so a test can see what a
// container allocates and how it copes when it gets nothing.
class CountingStaticPool : public MemoryPoolStatic {
	MemoryPoolStatic *backing;

public:
	std::vector<std::string> descriptions; // of the allocations made, in order
	int frees = 0;
	int budget = -1; // allocations still granted; -1 for no limit

	void *alloc(size_t p_bytes, const char *p_description) override {
		if (budget == 0)
			return nullptr;
		if (budget > 0)
			budget--;
		descriptions.push_back(p_description ? p_description : "");
		return backing->alloc(p_bytes, p_description);
	}
	void *realloc(void *p_ptr, size_t p_bytes) override { return backing->realloc(p_ptr, p_bytes); }
	void free(void *p_ptr) override {
		frees++;
		backing->free(p_ptr);
	}

	int allocations() const { return int(descriptions.size()); }
	int live_blocks() const { return allocations() - frees; }

	void set_debug_level(int p_level) override { backing->set_debug_level(p_level); }
	int get_total_mem_used() override { return backing->get_total_mem_used(); }
	int get_alloc_count() override { return backing->get_alloc_count(); }
	void *get_alloc_ptr(int p_index) override { return backing->get_alloc_ptr(p_index); }
	const char *get_alloc_description(int p_index) override { return backing->get_alloc_description(p_index); }
	int get_alloc_size(int p_index) override { return backing->get_alloc_size(p_index); }
	void debug_print_all_memory() override { backing->debug_print_all_memory(); }

	// The default argument is read before this pool replaces the singleton.
	explicit CountingStaticPool(MemoryPoolStatic *p_backing = MemoryPoolStatic::get_singleton()) :
			backing(p_backing) {}
};

#endif
