#ifndef SMALL_BLOCK_CACHE_H
#define SMALL_BLOCK_CACHE_H

#include <cstddef>

// Freed small blocks of the platform heap, kept by size class and handed
// out again before the heap is asked. A value read from a stream allocates
// thousands of small blocks (texts, math payloads) and frees them together
// when it goes; the heap keeps only a few of each size at hand and sorts
// the rest through its bins, which cost more than the reading itself.
//
// One cache serves one thread (see for_this_thread), so it needs no lock. A
// block is classed by the room the heap says it has, a request by its size
// rounded up, so a block handed out always has room for the request.
class SmallBlockCache {
public:
	enum {
		CLASS_BYTES = 16,
		MAX_BLOCK_BYTES = 256, // larger blocks go straight back to the heap
		CLASSES = MAX_BLOCK_BYTES / CLASS_BYTES + 1,
		MAX_CACHED_BYTES = 4 << 20 // past this, freed blocks go to the heap
	};

private:
	struct FreeBlock {
		FreeBlock *next;
	};

	FreeBlock *lists[CLASSES] = {};
	size_t cached_bytes = 0;

public:
	// A kept block with room for p_bytes, or null when there is none.
	void *take(size_t p_bytes);
	// Keeps p_block, a block of the heap no longer in use; false when it
	// is not kept (too large, or the cache is full) and the caller frees it.
	bool keep(void *p_block);
	size_t get_cached_bytes() const { return cached_bytes; }

	// The calling thread's cache; null once that thread's cache has been
	// destroyed (the thread is ending), and in sanitizer builds, which must
	// see every block freed and reused to find the faults they look for.
	static SmallBlockCache *for_this_thread();

	SmallBlockCache() {}
	SmallBlockCache(const SmallBlockCache &) = delete;
	SmallBlockCache &operator=(const SmallBlockCache &) = delete;
	// Frees every block it keeps.
	~SmallBlockCache();
};

#endif
