#ifndef POOL_ALLOCATOR_H
#define POOL_ALLOCATOR_H

#include "types/error_list.h"
#include "types/typedefs.h"

// One contiguous arena carved into movable chunks. Callers hold IDs, not
// addresses, so an allocation that finds no hole can compact the arena by
// sliding the unlocked chunks down. A locked chunk stays where it is while
// its address is in use.
class PoolAllocator {
public:
	typedef int ID;
	enum {
		POOL_ALLOCATOR_INVALID_ID = -1
	};

private:
	enum {
		CHECK_BITS = 8,
		CHECK_MASK = (1 << CHECK_BITS) - 1,
		// The entry index is shifted into an ID and must keep it positive.
		MAX_ENTRIES = (INT32_MAX >> CHECK_BITS) + 1,
		DEFAULT_MAX_ENTRIES = 256
	};

	struct Entry {
		int pos = 0; // byte offset in the arena
		int len = 0; // bytes asked for, not rounded; 0 while free
		int lock = 0;
		Uint8 check = 0;
	};

	Entry *entry_array = nullptr;
	int *entry_indices = nullptr; // the entries in use, ordered by pos
	int entry_max = 0;
	int entry_count = 0;
	Uint8 *pool = nullptr;
	void *mem_ptr = nullptr; // the arena's block when this allocator took it
	int pool_size = 0;
	int free_mem = 0;
	Uint32 check_count = 0;
	int align = 1;
	bool needs_locking = false;

	void setup(void *p_mem, int p_size, int p_max_entries, bool p_needs_locking);
	int aligned(int p_size) const;
	int end_of(int p_index) const;
	bool find_hole(int *p_index, int p_size) const;
	void compact();
	bool find_free_entry(int *p_entry) const;
	const Entry *get_entry(ID p_mem) const;
	Entry *get_entry(ID p_mem);
	ID alloc_locked(int p_size);
	void free_locked(ID p_mem);
	void *get_locked(ID p_mem);

protected:
	// Bracket the bookkeeping; a derived class supplies a real lock when the
	// allocator is shared between threads.
	virtual void mutex_lock() {}
	virtual void mutex_unlock() {}

public:
	ID alloc(int p_size);
	void free(ID p_mem);
	Error resize(ID p_mem, int p_new_size);
	int get_size(ID p_mem);
	int get_free_mem();
	Error lock(ID p_mem);
	void *get(ID p_mem);
	const void *get(ID p_mem) const;
	void unlock(ID p_mem);

	PoolAllocator(int p_size);
	PoolAllocator(void *p_mem, int p_size, int p_max_entries, bool p_needs_locking);
	PoolAllocator(int p_align, int p_size, bool p_needs_locking, int p_max_entries);
	PoolAllocator(const PoolAllocator &) = delete;
	PoolAllocator &operator=(const PoolAllocator &) = delete;
	virtual ~PoolAllocator();
};

#endif
