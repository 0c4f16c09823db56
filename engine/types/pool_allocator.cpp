/*
 * Hands out chunks of one arena under IDs that stay valid while the chunks move. entry_array holds
 * the chunks' records in fixed slots, and entry_indices lists the used slots by position, which is
 * what the hole search and the compaction walk. alloc takes the first hole that fits, compacts
 * once if there is none, and returns an ID made of slot and check value; get turns the ID back
 * into an address. With needs_locking set, callers must call lock before get and unlock
 * afterwards; without it lock does nothing, and an address holds only until an alloc compacts.
 */
#include "types/pool_allocator.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "os/memory.h"
#include "types/error_macros.h"

// Shared by the constructors once the arena is known. Until it completes the
// allocator has no arena and no entries, so a refused construction leaves an
// allocator that refuses every allocation instead of touching null tables.
void PoolAllocator::setup(void *p_mem, int p_size, int p_max_entries, bool p_needs_locking) {
	// MAX_ENTRIES is 8388608, so the highest slot is 8388607, and 8388607 << 8 | 255 is exactly
	// INT32_MAX.
	ERR_FAIL_COND(p_max_entries<0 || p_max_entries>MAX_ENTRIES);
	// With no entries allowed the tables still get one element, but entry_max stays 0 and
	// alloc_locked refuses every request.
	int table_size = MAX(p_max_entries, 1);
	entry_array = memnew_arr(Entry, table_size);
	entry_indices = memnew_arr(int, table_size);
	ERR_FAIL_COND(!entry_array || !entry_indices);

	// Set only once both tables exist: get_entry checks slots against entry_max, so at 0 it
	// rejects any ID before reading a table.
	entry_max = p_max_entries;
	pool = static_cast<Uint8 *>(p_mem);
	pool_size = p_size;
	free_mem = p_size;
	needs_locking = p_needs_locking;
}

int PoolAllocator::aligned(int p_size) const {
	// Rounds up to a multiple of align: with align 8, 10 becomes 17 / 8 * 8 = 16. With align 1 the
	// size is unchanged.
	return (p_size + align - 1) / align * align;
}

// End of the chunk at place p_index of entry_indices, rounded size included.
int PoolAllocator::end_of(int p_index) const {
	const Entry &e = entry_array[entry_indices[p_index]];
	return e.pos + aligned(e.len);
}

// The first gap of at least p_size bytes between chunks (or after the last),
// given as the place in entry_indices where the new chunk goes.
bool PoolAllocator::find_hole(int *p_index, int p_size) const {
	int prev_end = 0;
	for (int i = 0; i < entry_count; i++) {
		// The first pass measures the gap between the arena's start and the first chunk.
		if (entry_array[entry_indices[i]].pos - prev_end >= p_size) {
			*p_index = i;
			return true;
		}
		prev_end = end_of(i);
	}
	if (pool_size - prev_end >= p_size) {
		*p_index = entry_count;
		return true;
	}
	return false;
}

// Slides every unlocked chunk down to the end of the one before it; locked
// chunks stay, so the holes in front of them remain.
void PoolAllocator::compact() {
	int end = 0;
	for (int i = 0; i < entry_count; i++) {
		Entry &e = entry_array[entry_indices[i]];
		// Moving in order of position means a chunk only slides into space already vacated, and
		// entry_indices stays sorted.
		if (e.lock == 0 && e.pos > end) {
			// Source and target can overlap when the gap is smaller than the chunk, hence memmove.
			memmove(pool + end, pool + e.pos, aligned(e.len));
			e.pos = end;
		}
		end = end_of(i);
	}
}

bool PoolAllocator::find_free_entry(int *p_entry) const {
	for (int i = 0; i < entry_max; i++) {
		// A length of 0 marks a free slot, which works because alloc refuses sizes below 1.
		if (entry_array[i].len == 0) {
			*p_entry = i;
			return true;
		}
	}
	ERR_PRINT("Out of memory Chunks!");
	return false;
}

const PoolAllocator::Entry *PoolAllocator::get_entry(ID p_mem) const {
	// Splits the ID: 773 is 3 * 256 + 5, so slot 3 with check 5. The invalid ID -1 gives slot -1
	// and fails the index test.
	unsigned int check = p_mem & CHECK_MASK;
	int entry = p_mem >> CHECK_BITS;
	ERR_FAIL_INDEX_V(entry, entry_max, 0);
	// Catches an ID whose slot has since been given to another chunk with a different check value.
	ERR_FAIL_COND_V(entry_array[entry].check!=check, 0);
	ERR_FAIL_COND_V(entry_array[entry].len==0, 0);
	return &entry_array[entry];
}

PoolAllocator::Entry *PoolAllocator::get_entry(ID p_mem) {
	return const_cast<Entry *>(static_cast<const PoolAllocator *>(this)->get_entry(p_mem));
}

PoolAllocator::ID PoolAllocator::alloc(int p_size) {
	ERR_FAIL_COND_V(p_size<1, POOL_ALLOCATOR_INVALID_ID);
	ERR_FAIL_COND_V(p_size>free_mem, POOL_ALLOCATOR_INVALID_ID);
	mutex_lock();
	ID id = alloc_locked(p_size);
	mutex_unlock();
	return id;
}

// Runs between mutex_lock and mutex_unlock, so its early returns leave the unlocking to alloc.
PoolAllocator::ID PoolAllocator::alloc_locked(int p_size) {
	if (entry_count == entry_max) {
		ERR_PRINT("entry_count==entry_max");
		return POOL_ALLOCATOR_INVALID_ID;
	}
	int size_to_alloc = aligned(p_size);
	int at;
	if (!find_hole(&at, size_to_alloc)) {
		compact();
		// Locked chunks do not move, so the free bytes may still be split into holes that are too
		// small.
		if (!find_hole(&at, size_to_alloc)) {
			ERR_PRINT("memory can't be compacted further");
			return POOL_ALLOCATOR_INVALID_ID;
		}
	}
	int entry;
	bool found_free_entry = find_free_entry(&entry);
	ERR_FAIL_COND_V(!found_free_entry, POOL_ALLOCATOR_INVALID_ID);

	// Opens place at for the new slot. There is room for one more because entry_count is below
	// entry_max here.
	memmove(&entry_indices[at + 1], &entry_indices[at], (entry_count - at) * sizeof(int));
	entry_indices[at] = entry;
	entry_count++;

	Entry &e = entry_array[entry];
	// Starts where find_hole measured the gap from: the end of the chunk before, or 0 for the
	// first.
	e.pos = at == 0 ? 0 : end_of(at - 1);
	e.len = p_size;
	e.lock = 0;
	// Keeps the low eight bits of the running count, so 300 becomes 44.
	e.check = Uint8(check_count & CHECK_MASK);
	check_count++;
	free_mem -= size_to_alloc;
	return (entry << CHECK_BITS) | e.check;
}

void PoolAllocator::free(ID p_mem) {
	mutex_lock();
	free_locked(p_mem);
	mutex_unlock();
}

void PoolAllocator::free_locked(ID p_mem) {
	Entry *e = get_entry(p_mem);
	if (!e) {
		ERR_PRINT("!e");
		return;
	}
	// A locked chunk's address may be in use, so the chunk stays allocated until its locks are
	// released.
	if (e->lock) {
		ERR_PRINT("e->lock");
		return;
	}
	int entry = int(e - entry_array);
	int index = 0;
	while (index < entry_count && entry_indices[index] != entry)
		index++;
	bool index_found = index < entry_count;
	ERR_FAIL_COND(!index_found);

	// Closes the place in the order; the chunk's bytes stay put and become a hole.
	memmove(&entry_indices[index], &entry_indices[index + 1], (entry_count - index - 1) * sizeof(int));
	entry_count--;
	// Must come before the entry is reset, since the reset clears len. It returns the rounded size
	// that alloc_locked took.
	free_mem += aligned(e->len);
	*e = Entry();
}

Error PoolAllocator::resize(ID p_mem, int p_new_size) {
	// Chunks keep their size: growing one would have to move its neighbours.
	ERR_FAIL_COND_V(true, ERR_UNAVAILABLE);
}

int PoolAllocator::get_size(ID p_mem) {
	mutex_lock();
	const Entry *e = get_entry(p_mem);
	// Gives the size asked for, without the rounding.
	int size = e ? e->len : 0;
	mutex_unlock();
	if (!e)
		ERR_PRINT("!e");
	return size;
}

int PoolAllocator::get_free_mem() {
	return free_mem;
}

Error PoolAllocator::lock(ID p_mem) {
	if (!needs_locking)
		return OK;
	mutex_lock();
	Entry *e = get_entry(p_mem);
	if (e)
		e->lock++;
	mutex_unlock();
	if (!e) {
		ERR_PRINT("!e");
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

void PoolAllocator::unlock(ID p_mem) {
	if (!needs_locking)
		return;
	mutex_lock();
	Entry *e = get_entry(p_mem);
	if (e) {
		if (e->lock == 0)
			ERR_PRINT("e->lock == 0");
		else
			e->lock--;
	}
	mutex_unlock();
}

void *PoolAllocator::get(ID p_mem) {
	// No lock count is kept in this mode, so the address is given without asking for one.
	if (!needs_locking) {
		Entry *e = get_entry(p_mem);
		ERR_FAIL_COND_V(!e, 0);
		return pool + e->pos;
	}
	mutex_lock();
	void *ptr = get_locked(p_mem);
	mutex_unlock();
	return ptr;
}

const void *PoolAllocator::get(ID p_mem) const {
	return const_cast<PoolAllocator *>(this)->get(p_mem);
}

void *PoolAllocator::get_locked(ID p_mem) {
	Entry *e = get_entry(p_mem);
	ERR_FAIL_COND_V(!e, 0);
	// An unlocked chunk could be moved by the next compaction, so its address is refused.
	if (e->lock == 0) {
		ERR_PRINT("e->lock == 0");
		return nullptr;
	}
	if (e->pos<0 || e->pos>=pool_size) {
		ERR_PRINT("e->pos<0 || e->pos>=pool_size");
		return nullptr;
	}
	return pool + e->pos;
}

PoolAllocator::PoolAllocator(int p_size) {
	ERR_FAIL_COND(p_size<0);
	mem_ptr = Memory::alloc_static(p_size, "PoolAllocator()");
	ERR_FAIL_COND(!mem_ptr);
	// Needs no locks, so compaction may move any chunk of this arena.
	setup(mem_ptr, p_size, DEFAULT_MAX_ENTRIES, false);
}

// The caller keeps ownership of p_mem: mem_ptr stays null, so the destructor does not free it.
PoolAllocator::PoolAllocator(void *p_mem, int p_size, int p_max_entries, bool p_needs_locking) {
	ERR_FAIL_COND(p_size<0);
	setup(p_mem, p_size, p_max_entries, p_needs_locking);
}

PoolAllocator::PoolAllocator(int p_align, int p_size, bool p_needs_locking, int p_max_entries) {
	ERR_FAIL_COND(p_align<1);
	// The block holds the arena plus room to align its start.
	ERR_FAIL_COND(size_overflows(p_size, 1, p_align));
	mem_ptr = Memory::alloc_static(p_size + p_align, "PoolAllocator()");
	ERR_FAIL_COND(!mem_ptr);
	// With a block at 1003 and p_align 16, the start is 1018 / 16 * 16 = 1008. The shift is below
	// p_align, so the arena still fits the block.
	uintptr_t start = (reinterpret_cast<uintptr_t>(mem_ptr) + p_align - 1) / p_align * p_align;
	align = p_align;
	setup(reinterpret_cast<void *>(start), p_size, p_max_entries, p_needs_locking);
}

PoolAllocator::~PoolAllocator() {
	// Frees the block's own address, which may lie before the aligned start held in pool.
	if (mem_ptr)
		Memory::free_static(mem_ptr);
	if (entry_array)
		memdelete_arr(entry_array);
	if (entry_indices)
		memdelete_arr(entry_indices);
}
