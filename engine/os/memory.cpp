/*
 * Routes static allocation to the current MemoryPoolStatic singleton and dynamic allocation to a
 * table of registered pools. A dynamic handle carries the index of its pool, and each later
 * operation uses that index to find the pool again. A pool must therefore be registered before
 * anything is allocated from it, and its slot must not change while handles to it exist. The
 * operator new overloads at the end build on these functions.
 */
#include "os/memory.h"

#include <cstring>

MemoryPoolDynamic *Memory::memory_pools[MAX_MEMORY_POOLS] = {};
int Memory::memory_pools_in_use = 0;

void *Memory::alloc_static(size_t p_bytes, const char *p_description) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->alloc(p_bytes, p_description);
}

// The product is checked before it is computed, as a wrapped one would give too small a block. For
// example, 3 items of 2^30 bytes exceed INT_MAX and are refused.
void *Memory::calloc_static(size_t p_count, size_t p_size, const char *p_description) {
	ERR_FAIL_COND_V(size_overflows(p_count, p_size), 0);
	size_t bytes = p_count * p_size;
	void *data = alloc_static(bytes, p_description);
	ERR_FAIL_COND_V(!data, data);
	if (bytes)
		memset(data, 0, bytes);
	return data;
}

void *Memory::realloc_static(void *p_ptr, size_t p_bytes) {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->realloc(p_ptr, p_bytes);
}

void Memory::free_static(void *p_ptr) {
	ERR_FAIL_COND(!MemoryPoolStatic::get_singleton());
	MemoryPoolStatic::get_singleton()->free(p_ptr);
}

int Memory::get_static_mem_usage() {
	ERR_FAIL_COND_V(!MemoryPoolStatic::get_singleton(), 0);
	return MemoryPoolStatic::get_singleton()->get_total_mem_used();
}

MID Memory::alloc_dynamic(int p_bytes, const char *p_description, int p_pool_index) {
	ERR_FAIL_INDEX_V(p_pool_index, memory_pools_in_use, MID());
	MID mem = memory_pools[p_pool_index]->alloc_mem(p_bytes, p_description);
	ERR_FAIL_COND_V(mem.is_null(), MID());
	// Stamps the handle with its pool's slot. A handle starts with index -1, which the range
	// checks of the later operations would refuse.
	mem._pool_index = p_pool_index;
	return mem;
}

Error Memory::resize_dynamic(MID p_MID, int p_new_bytes) {
	ERR_FAIL_COND_V(p_MID.is_null(), ERR_PARAMETER_RANGE_ERROR);
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, ERR_PARAMETER_RANGE_ERROR);
	return memory_pools[p_MID._pool_index]->realloc_mem(p_MID, p_new_bytes);
}

void Memory::free_dynamic(MID p_MID) {
	ERR_FAIL_INDEX(p_MID._pool_index, memory_pools_in_use);
	ERR_FAIL_COND(p_MID.is_null());
	memory_pools[p_MID._pool_index]->free_mem(p_MID);
}

bool Memory::is_locked(MID p_MID) {
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, false);
	ERR_FAIL_COND_V(p_MID.is_null(), false);
	return memory_pools[p_MID._pool_index]->is_locked(p_MID);
}

Error Memory::lock(MID p_MID) {
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(p_MID.is_null(), ERR_INVALID_PARAMETER);
	return memory_pools[p_MID._pool_index]->lock_mem(p_MID);
}

void *Memory::get(MID p_MID) {
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, 0);
	ERR_FAIL_COND_V(p_MID.is_null(), 0);
	return memory_pools[p_MID._pool_index]->get_mem(p_MID);
}

// Repeats the two tests of is_usable through the reporting macros, so the report names the one
// that failed. The result is null either way.
void *Memory::refuse_lock_get(MID p_MID) {
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, nullptr);
	ERR_FAIL_COND_V(p_MID.is_null(), nullptr);
	return nullptr;
}

void Memory::refuse_unlock(MID p_MID) {
	ERR_FAIL_INDEX(p_MID._pool_index, memory_pools_in_use);
	ERR_FAIL_COND(p_MID.is_null());
}

int Memory::get_size(MID p_MID) {
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, -1);
	ERR_FAIL_COND_V(p_MID.is_null(), -1);
	return memory_pools[p_MID._pool_index]->get_mem_size(p_MID);
}

bool Memory::is_valid(MID p_MID) {
	// Tested first so that a null handle, whose index is normally -1, answers false without a
	// report.
	if (p_MID.is_null())
		return false;
	ERR_FAIL_INDEX_V(p_MID._pool_index, memory_pools_in_use, false);
	return memory_pools[p_MID._pool_index]->is_mem_valid(p_MID);
}

// Slots are given in order of registration, so the first pool becomes DEFAULT_MEMORY_POOL.
void Memory::add_dynamic_pool(MemoryPoolDynamic *p_pool) {
	ERR_FAIL_COND(!p_pool);
	ERR_FAIL_COND(memory_pools_in_use == MAX_MEMORY_POOLS);
	memory_pools[memory_pools_in_use++] = p_pool;
}

int Memory::get_dynamic_mem_usage() {
	// Summed wide and clamped: several pools may together pass INT_MAX.
	Sint64 total = 0;
	for (int i = 0; i < memory_pools_in_use; i++)
		total += memory_pools[i]->get_total_mem_used();
	return int(MIN(total, Sint64(INT_MAX)));
}

void *operator new(size_t p_bytes, const MemoryStaticTag &) noexcept {
	return Memory::alloc_static(p_bytes, "");
}

void operator delete(void *p_ptr, const MemoryStaticTag &) noexcept {
	if (p_ptr)
		Memory::free_static(p_ptr);
}

// Being noexcept, a null result makes the new-expression skip the constructor.
void *operator new(size_t p_size, void *p_pointer, size_t check, const char *p_description) noexcept {
	void *failptr = 0;
	ERR_FAIL_COND_V(check < p_size, failptr);
	return p_pointer;
}

// With an object of 40 bytes and a prefix of 16, it allocates 56 bytes, locks them and returns the
// address 16 bytes in.
void *operator new(size_t p_size, size_t p_prefix, MID *p_mid) noexcept {
	void *failptr = 0;
	ERR_FAIL_COND_V(!p_mid, failptr);
	ERR_FAIL_COND_V(!p_mid->is_null(), failptr);
	// Keeps the sum within INT_MAX, so the cast to int below cannot change it.
	ERR_FAIL_COND_V(size_overflows(1, p_size, p_prefix), failptr);
	*p_mid = Memory::alloc_dynamic(int(p_size + p_prefix));
	ERR_FAIL_COND_V(p_mid->is_null(), failptr);
	// The lock must precede get, because the pool may move an unlocked block.
	ERR_FAIL_COND_V(Memory::lock( *p_mid ), failptr);
	return (Uint8 *)Memory::get(*p_mid) + p_prefix;
}
