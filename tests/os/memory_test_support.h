#ifndef MEMORY_TEST_SUPPORT_H
#define MEMORY_TEST_SUPPORT_H

#include "engine_test.h"

#include "os/memory_pool_static.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A static pool over the heap that can be told to refuse allocations or
// reallocations, to drive the out-of-memory paths of the code above it.
// While it lives it is the singleton; its destruction hands the role back.
// Its blocks are plain heap blocks, so the process pool may free them later.
class RefusingStaticPool : public MemoryPoolStatic {
public:
	bool refuse_alloc = false;
	bool refuse_realloc = false;

	void set_debug_level(int) override {}
	void *alloc(size_t p_bytes, const char *) override { return refuse_alloc ? nullptr : ::malloc(p_bytes); }
	void *realloc(void *p_ptr, size_t p_bytes) override { return refuse_realloc ? nullptr : ::realloc(p_ptr, p_bytes); }
	void free(void *p_ptr) override { ::free(p_ptr); }
	int get_total_mem_used() override { return 0; }
	int get_alloc_count() override { return 0; }
	void *get_alloc_ptr(int) override { return nullptr; }
	const char *get_alloc_description(int) override { return ""; }
	int get_alloc_size(int) override { return 0; }
	void debug_print_all_memory() override {}
};

typedef std::pair<std::string, std::string> FileMessage;

// The captured reports as (file, message) pairs, for comparing sequences.
inline std::vector<FileMessage> file_messages(const std::vector<CapturedReport> &p_reports) {
	std::vector<FileMessage> out;
	for (const CapturedReport &r : p_reports)
		out.push_back({ r.file, r.message });
	return out;
}

#endif
