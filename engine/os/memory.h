#ifndef MEMORY_H
#define MEMORY_H

#include <climits>
#include <cstddef>
#include <new>
#include <type_traits>

#include "os/destructor_scope.h"
#include "os/memory_pool_dynamic.h"
#include "os/memory_pool_static.h"
#include "types/error_list.h"
#include "types/error_macros.h"
#include "types/typedefs.h"

enum {
	MAX_MEMORY_POOLS = 16,
	DEFAULT_MEMORY_POOL = 0
};

// Front end of the memory system: static allocation through the
// MemoryPoolStatic singleton, and handle-based dynamic allocation through the
// registered dynamic pools. Every failure is reported and answered with a
// null pointer, a null handle or an Error; nothing throws.
class Memory {
	static MemoryPoolDynamic *memory_pools[MAX_MEMORY_POOLS];
	static int memory_pools_in_use;

	// Whether a handle names a registered pool and a block: what every
	// dynamic operation checks before it asks the pool.
	static bool is_usable(MID p_MID) {
		return p_MID._pool_index >= 0 && p_MID._pool_index < memory_pools_in_use && !p_MID.is_null();
	}
	// The reports of a handle is_usable refuses.
	static void *refuse_lock_get(MID p_MID);
	static void refuse_unlock(MID p_MID);

public:
	static void *alloc_static(size_t p_bytes, const char *p_description = "");
	static void *calloc_static(size_t p_count, size_t p_size, const char *p_description = "");
	static void *realloc_static(void *p_ptr, size_t p_bytes);
	static void free_static(void *p_ptr);
	static int get_static_mem_usage();

	static MID alloc_dynamic(int p_bytes, const char *p_description = nullptr, int p_pool_index = DEFAULT_MEMORY_POOL);
	static Error resize_dynamic(MID p_MID, int p_new_bytes);
	static void free_dynamic(MID p_MID);
	static bool is_locked(MID p_MID);
	static Error lock(MID p_MID);
	static void *get(MID p_MID);
	// lock and get in one: the address, or null with nothing locked.
	// r_was_locked (when given) tells whether the block was locked already.
	// Inline with unlock, as arrays take and drop their lock on every access.
	static void *lock_get(MID p_MID, bool *r_was_locked = nullptr) {
		if (!is_usable(p_MID))
			return refuse_lock_get(p_MID);
		return memory_pools[p_MID._pool_index]->lock_get_mem(p_MID, r_was_locked);
	}
	static void unlock(MID p_MID) {
		if (!is_usable(p_MID))
			return refuse_unlock(p_MID);
		memory_pools[p_MID._pool_index]->unlock_mem(p_MID);
	}
	static int get_size(MID p_MID);
	static bool is_valid(MID p_MID);

	// Pools are plain-allocated by the set-up and never removed.
	static void add_dynamic_pool(MemoryPoolDynamic *p_pool);
	static int get_dynamic_mem_usage();
};

// True when p_count items of p_size bytes plus p_extra bytes pass INT_MAX.
// Engine sizes are signed 32-bit, and a wrapped product would hand back a
// block too small for what the caller then writes into it. A negative count
// converts to a huge one and is refused too.
inline bool size_overflows(size_t p_count, size_t p_size, size_t p_extra = 0) {
	if (p_extra > size_t(INT_MAX))
		return true;
	return p_size != 0 && p_count > (size_t(INT_MAX) - p_extra) / p_size;
}

// memnew(T(args)): T built in a block of the static pool. When the pool gives
// no block the constructor is skipped and the expression yields null (the
// allocation function is non-throwing, so the new-expression tests for null).
struct MemoryStaticTag {};

void *operator new(size_t p_bytes, const MemoryStaticTag &) noexcept;
// Only reached when a constructor throws (a script error passing through).
void operator delete(void *p_ptr, const MemoryStaticTag &) noexcept;

#define memnew(m_class) (new (MemoryStaticTag{}) m_class)

// Placement into memory the caller provides, refused when the room there
// (check) is smaller than the object.
void *operator new(size_t p_size, void *p_pointer, size_t check, const char *p_description) noexcept;

// Places the object p_prefix bytes into a new block of the default dynamic
// pool; the handle goes to *p_mid, which must be null, and the block is left
// locked for the caller.
void *operator new(size_t p_size, size_t p_prefix, MID *p_mid) noexcept;

// memdelete(p): destroys the object (the most derived one through a virtual
// destructor) inside a DestructorScope and frees its block. Null is refused.
template <class T>
void memdelete(T *p_class) {
	ERR_FAIL_COND(!p_class);
	// A base that is not the first one does not start the block: free from
	// the most derived object's address.
	void *block;
	if constexpr (std::is_polymorphic<T>::value)
		block = const_cast<void *>(dynamic_cast<const volatile void *>(p_class));
	else
		block = const_cast<void *>(static_cast<const volatile void *>(p_class));
	{
		DestructorScope scope;
		p_class->~T();
	}
	Memory::free_static(block);
}

// Counted arrays. The elements start one max_align_t-sized header into the
// block, so they are aligned for any type; the 32-bit count sits in the last
// four bytes of the header, just ahead of element 0.
constexpr size_t MEMORY_ARRAY_HEADER_SIZE = alignof(std::max_align_t);

inline Uint32 &memory_array_count(const void *p_elements) {
	return *(Uint32 *)((Uint8 *)const_cast<void *>(p_elements) - sizeof(Uint32));
}

template <class T>
T *memnew_arr_template(int p_elements) {
	static_assert(alignof(T) <= MEMORY_ARRAY_HEADER_SIZE, "memnew_arr cannot align this type");
	T *failptr = nullptr;
	if (p_elements == 0)
		return failptr;
	ERR_FAIL_COND_V(size_overflows(p_elements, sizeof(T), MEMORY_ARRAY_HEADER_SIZE), failptr);

	void *mem = Memory::alloc_static(MEMORY_ARRAY_HEADER_SIZE + sizeof(T) * p_elements, "");
	ERR_FAIL_COND_V(!mem, failptr);

	T *elements = (T *)((Uint8 *)mem + MEMORY_ARRAY_HEADER_SIZE);
	memory_array_count(elements) = p_elements;
	for (int i = 0; i < p_elements; i++)
		::new (static_cast<void *>(&elements[i])) T;
	return elements;
}

#define memnew_arr(m_class, m_count) memnew_arr_template<m_class>(m_count)

template <class T>
void memdelete_arr(T *p_class) {
	ERR_FAIL_COND(!p_class);
	Uint32 count = memory_array_count(p_class);
	DestructorScope scope;
	for (Uint32 i = 0; i < count; i++)
		p_class[i].~T();
	Memory::free_static((Uint8 *)p_class - MEMORY_ARRAY_HEADER_SIZE);
}

#endif
