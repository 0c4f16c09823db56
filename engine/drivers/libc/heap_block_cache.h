#ifndef HEAP_BLOCK_CACHE_H
#define HEAP_BLOCK_CACHE_H

#include <cstddef>
#include <vector>

// Freed blocks of the platform heap, kept by size class and handed out
// again before the heap is asked. A value read from a stream allocates
// thousands of blocks (texts, math payloads, arrays) and frees them together
// when it goes; the heap keeps only a few of each size at hand and sorts the
// rest through its bins, which costs more than the reading itself.
//
// A block is classed by the room the heap says it has, a request by its
// size, so that a block handed out always has room for the request; with
// the heap's 16-byte steps and 8-byte headers a freed block lands in the
// class of the requests that make it. The heap's smallest block is larger
// than the smallest requests: those take from its class. A cache is not
// locked: each serves one thread.
class HeapBlockCache {
public:
	enum {
		CLASS_BYTES = 16,
		// The heap's per-block overhead, added before classing so that its
		// blocks and the requests they came from share a class.
		HEADER_BYTES = 8,
		// Every cache is off in sanitizer builds, which must see each block
		// freed and reused to find the faults they look for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
		ENABLED = false
#else
		ENABLED = true
#endif
	};

	// The static pool's cache for blocks up to this size, held per thread.
	enum {
		SMALL_BLOCK_BYTES = 256,
		SMALL_CACHED_BYTES = 4 << 20
	};

private:
	struct FreeBlock {
		FreeBlock *next;
	};

	std::vector<FreeBlock *> lists; // by class; larger blocks are not kept
	// The class of the heap's smallest block, which serves every request
	// of a lower class: no block of the heap is kept below it.
	size_t smallest_class;
	size_t max_cached_bytes;
	size_t cached_bytes = 0;

public:
	// A kept block with room for p_bytes, or null when there is none.
	void *take(size_t p_bytes);
	// Keeps p_block, a block of the heap no longer in use; false when it
	// is not kept (too large, or the cache is full) and the caller frees it.
	bool keep(void *p_block);
	size_t get_cached_bytes() const { return cached_bytes; }

	// The calling thread's cache of small blocks; null once that thread's
	// cache has been destroyed (the thread is ending), and when caches are
	// off.
	static HeapBlockCache *small_blocks_of_this_thread();

	// Keeps the blocks that requests of up to p_max_block_bytes get, while
	// it holds no more than p_max_cached_bytes.
	HeapBlockCache(size_t p_max_block_bytes, size_t p_max_cached_bytes);
	HeapBlockCache(const HeapBlockCache &) = delete;
	HeapBlockCache &operator=(const HeapBlockCache &) = delete;
	// Frees every block it keeps.
	~HeapBlockCache();
};

#endif
