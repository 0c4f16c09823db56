#ifndef MEMORY_POOL_DYNAMIC_H
#define MEMORY_POOL_DYNAMIC_H

#include "types/error_list.h"
#include "types/typedefs.h"

// Value handle of a relocatable block in a dynamic pool. The block's address
// is only obtained by locking it, so the pool may move it between locks.
struct MemoryPoolDynamic_Handle {
	Sint16 _pool_index; // slot in Memory's pool table; -1 until Memory sets it
	Uint32 _check; // the block's check value when it was allocated
	void *_item; // the pool's allocation item; null for the null handle

	bool is_null() const { return !_item; }

	bool operator==(const MemoryPoolDynamic_Handle &p_other) const {
		return _pool_index == p_other._pool_index && _check == p_other._check && _item == p_other._item;
	}
	bool operator!=(const MemoryPoolDynamic_Handle &p_other) const { return !(*this == p_other); }

	MemoryPoolDynamic_Handle() :
			_pool_index(-1), _check(0), _item(nullptr) {}
};

typedef MemoryPoolDynamic_Handle MID;

// A pool of lockable, resizable blocks addressed by handles.
class MemoryPoolDynamic {
protected:
	static Uint32 get_check(const MemoryPoolDynamic_Handle &p_handle) { return p_handle._check; }

public:
	virtual MemoryPoolDynamic_Handle alloc_mem(int p_bytes, const char *p_description) = 0;
	virtual bool is_mem_valid(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual void free_mem(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual Error realloc_mem(MemoryPoolDynamic_Handle p_handle, int p_new_bytes) = 0;
	virtual int get_mem_size(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual Error lock_mem(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual void *get_mem(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual void unlock_mem(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual bool is_locked(MemoryPoolDynamic_Handle p_handle) = 0;
	virtual int get_total_mem_used() = 0;

	// Locks the block and answers its address: null, with nothing left
	// locked, when the handle or the lock is refused. r_was_locked (when
	// given) tells whether the block was locked already. Made of the
	// operations above, so any pool (one written in a script too) has it;
	// a pool overrides it to check the handle once instead of three times.
	virtual void *lock_get_mem(MemoryPoolDynamic_Handle p_handle, bool *r_was_locked) {
		if (r_was_locked)
			*r_was_locked = is_locked(p_handle);
		if (lock_mem(p_handle) != OK)
			return nullptr;
		void *mem = get_mem(p_handle);
		if (!mem)
			unlock_mem(p_handle);
		return mem;
	}

	virtual ~MemoryPoolDynamic() {}
};

#endif
