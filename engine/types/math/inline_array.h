#ifndef INLINE_ARRAY_H
#define INLINE_ARRAY_H

// A growable array that keeps its first items inside itself.

#include <cstring>
#include <type_traits>

#include "os/memory.h"

// Holds up to INLINE items in place and spills all of them into one block
// of the static pool beyond that, doubling the block as it fills, so the
// items are always contiguous and a short array costs no allocation. Items
// keep their order: removal shifts the later ones down. T is copied
// bytewise (it must be trivially copyable). The block, once taken, stays
// until clear() or destruction: an array that filled once is likely to
// fill again. A failed growth is reported by the pool and answered with
// false; the array is then unchanged.
template <class T, int INLINE>
class InlineArray {
	static_assert(std::is_trivially_copyable<T>::value, "items are moved bytewise");
	static_assert(INLINE > 0, "the inline part holds at least one item");

	// The header comes first, so that reading the count and the first
	// items touches one cache line.
	T *heap = nullptr; // null while the items fit in local
	int count = 0;
	int capacity = INLINE;
	T local[INLINE];

	bool grow() {
		int wanted = capacity * 2;
		ERR_FAIL_COND_V(size_overflows(size_t(wanted), sizeof(T)), false);
		T *block = static_cast<T *>(heap ? Memory::realloc_static(heap, size_t(wanted) * sizeof(T)) : Memory::alloc_static(size_t(wanted) * sizeof(T), "InlineArray"));
		if (!block)
			return false;
		if (!heap)
			memcpy(static_cast<void *>(block), local, sizeof(local));
		heap = block;
		capacity = wanted;
		return true;
	}

public:
	int size() const { return count; }
	bool empty() const { return count == 0; }
	T *begin() { return heap ? heap : local; }
	T *end() { return begin() + count; }
	const T *begin() const { return heap ? heap : local; }
	const T *end() const { return begin() + count; }
	// Unchecked: the octree's hot loops index only below size().
	T &operator[](int p_index) { return begin()[p_index]; }
	const T &operator[](int p_index) const { return begin()[p_index]; }

	bool push_back(const T &p_item) {
		T item = p_item; // p_item may be one of ours, which growth moves
		if (count == capacity && !grow())
			return false;
		begin()[count++] = item;
		return true;
	}

	void pop_back() {
		if (count)
			count--;
	}

	void remove_at(int p_index) {
		ERR_FAIL_INDEX(p_index, count);
		T *items = begin();
		memmove(static_cast<void *>(items + p_index), items + p_index + 1, size_t(count - p_index - 1) * sizeof(T));
		count--;
	}

	// The index of the first item equal to p_item, or -1.
	int find(const T &p_item) const {
		const T *items = begin();
		for (int i = 0; i < count; i++)
			if (items[i] == p_item)
				return i;
		return -1;
	}

	// Drops every item and keeps the block, for an array refilled often.
	void truncate() { count = 0; }

	void clear() {
		if (heap)
			Memory::free_static(heap);
		heap = nullptr;
		count = 0;
		capacity = INLINE;
	}

	InlineArray() {}
	~InlineArray() { clear(); }
	InlineArray(const InlineArray &) = delete;
	InlineArray &operator=(const InlineArray &) = delete;
};

#endif
