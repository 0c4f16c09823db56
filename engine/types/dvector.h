#ifndef DVECTOR_H
#define DVECTOR_H

#include <memory>
#include <type_traits>

#include "os/memory.h"
#include "types/error_list.h"
#include "types/error_macros.h"
#include "types/typedefs.h"

// The engine's array value type. The elements live in one exactly sized
// block of the default dynamic pool, behind a header of element count and
// reference count. Copies share the block; the first change through a shared
// copy gives it a private one, so contents behave as values. The block is
// reached only by locking it; set() and get() refuse to run while the block
// is locked for direct access (write_lock/read_lock ... unlock).
// Used from the main thread only: the reference count is a plain int.
template <class T>
class DVector {
	struct Header {
		int size;
		int refcount;
	};

	static_assert(alignof(T) <= sizeof(Header), "elements would be misaligned behind the header");

	MID mem;

	// Both need the block locked.
	Header *header() const { return (Header *)Memory::get(mem); }
	T *elements() const { return elements_of(header()); }
	static T *elements_of(const Header *p_header) { return (T *)(p_header + 1); }

	// Locks the block and answers its header, asking the pool once; null
	// when there is no block or the pool refused (it has reported, and
	// nothing is locked).
	Header *lock_header(bool *r_was_locked = nullptr) const {
		return mem.is_null() ? nullptr : (Header *)Memory::lock_get(mem, r_was_locked);
	}

	// Gives a shared block a private copy. When the copy cannot be made the
	// array stays shared (the pool has reported); writable() tells.
	void copy_on_write() {
		if (mem.is_null())
			return;
		Header *from = lock_header();
		ERR_FAIL_COND(!from);
		if (from->refcount < 2) {
			Memory::unlock(mem);
			return;
		}
		MID copy = Memory::alloc_dynamic(sizeof(Header) + from->size * sizeof(T), "DVector::copy_on_write()");
		if (copy.is_null()) {
			Memory::unlock(mem);
			return;
		}
		Header *to = (Header *)Memory::lock_get(copy); // a fresh block of this pool
		to->refcount = 1;
		to->size = from->size;
		T *src = elements_of(from);
		std::uninitialized_copy(src, src + from->size, elements_of(to));
		from->refcount--;
		Memory::unlock(copy);
		Memory::unlock(mem);
		mem = copy;
	}

	// Whether this array alone holds its block (or has none), so a change
	// reaches no other copy.
	bool writable() const {
		if (mem.is_null())
			return true;
		const Header *h = lock_header();
		if (!h)
			return false;
		bool sole = h->refcount < 2;
		Memory::unlock(mem);
		return sole;
	}

	void reference(const DVector &p_from) {
		mem = p_from.mem;
		if (mem.is_null())
			return;
		Header *h = lock_header();
		if (!h)
			mem = MID(); // no uncounted reference to the block
		ERR_FAIL_COND(!h);
		h->refcount++;
		Memory::unlock(mem);
	}

	// The last holder destroys the elements and frees the block under the
	// one lock it took to count down: releasing is most of what an array
	// costs once it has been read from a stream.
	void unreference() {
		if (mem.is_null())
			return;
		Header *h = lock_header();
		ERR_FAIL_COND(!h);
		if (--h->refcount <= 0) {
			T *elems = elements_of(h);
			std::destroy(elems, elems + h->size);
			h->size = 0;
			Memory::unlock(mem);
			Memory::free_dynamic(mem);
		} else
			Memory::unlock(mem);
		mem = MID();
	}

	Error allocate(int p_size) {
		mem = Memory::alloc_dynamic(sizeof(Header) + p_size * sizeof(T), "DVector::resize()");
		ERR_FAIL_COND_V(mem.is_null(), ERR_OUT_OF_MEMORY);
		Error err = Memory::lock(mem);
		if (err)
			mem = MID(); // keep no handle to a block that was never set up
		ERR_FAIL_COND_V(err, err);
		*header() = Header{ 0, 1 };
		Memory::unlock(mem);
		return OK;
	}

	// p_clear: new elements are value-initialised (numbers start at 0);
	// without it, elements of a trivial type are left as the block holds them.
	Error grow(int p_old_size, int p_size, bool p_clear) {
		if (mem.is_null()) {
			Error err = allocate(p_size);
			if (err)
				return err;
		} else {
			ERR_FAIL_COND_V(Memory::resize_dynamic(mem,sizeof(Header)+p_size*sizeof(T)), ERR_OUT_OF_MEMORY);
		}
		Error err = Memory::lock(mem);
		ERR_FAIL_COND_V(err, err);
		T *elems = elements();
		if (p_clear || !std::is_trivially_default_constructible<T>::value)
			std::uninitialized_value_construct(elems + p_old_size, elems + p_size);
		header()->size = p_size;
		Memory::unlock(mem);
		return OK;
	}

	Error shrink(int p_old_size, int p_size) {
		Error err = Memory::lock(mem);
		ERR_FAIL_COND_V(err, err);
		T *elems = elements();
		std::destroy(elems + p_size, elems + p_old_size);
		header()->size = p_size;
		Memory::unlock(mem);
		if (p_size == 0) {
			Memory::free_dynamic(mem);
			mem = MID();
			return OK;
		}
		err = Memory::resize_dynamic(mem, sizeof(Header) + p_size * sizeof(T));
		ERR_FAIL_COND_V(err, err);
		return OK;
	}

	Error resize_filling(int p_size, bool p_clear) {
		ERR_FAIL_COND_V(p_size<0, ERR_INVALID_PARAMETER);
		// The block size must stay a positive int.
		ERR_FAIL_COND_V(size_overflows(p_size, sizeof(T), sizeof(Header)), ERR_OUT_OF_MEMORY);
		int old_size = size();
		if (p_size == old_size)
			return OK;
		copy_on_write();
		if (!writable())
			return ERR_OUT_OF_MEMORY;
		return p_size > old_size ? grow(old_size, p_size, p_clear) : shrink(old_size, p_size);
	}

public:
	int size() const {
		const Header *h = lock_header();
		if (!h)
			return 0;
		int s = h->size;
		Memory::unlock(mem);
		return s;
	}

	Error resize(int p_size) { return resize_filling(p_size, true); }

	// As resize, but new elements of a trivial type (numbers, bytes) are not
	// cleared: for callers that write every one of them before any is read.
	Error resize_for_overwrite(int p_size) { return resize_filling(p_size, false); }

	void clear() { resize(0); }

	// Answers false once the value is stored, true when the array could not
	// grow (nothing is stored then).
	bool push_back(const T &p_val) {
		if (resize(size() + 1) != OK)
			return true;
		set(size() - 1, p_val);
		return false;
	}

	void remove(int p_index) {
		ERR_FAIL_INDEX(p_index, size());
		int last = size() - 1;
		for (int i = p_index; i < last; i++)
			set(i, get(i + 1));
		resize(last);
	}

	void set(int p_index, const T &p_val) {
		ERR_FAIL_INDEX(p_index, size());
		ERR_FAIL_COND(Memory::is_locked(mem));
		copy_on_write();
		if (!writable())
			return;
		Error err = Memory::lock(mem);
		ERR_FAIL_COND(err);
		elements()[p_index] = p_val;
		Memory::unlock(mem);
	}

	// One lock serves the count and the read, so a read asks the pool about
	// its handle twice (lock and unlock); the checks keep their order and
	// their reports.
	T get(int p_index) const {
		T ret = T();
		bool was_locked = false;
		const Header *h = lock_header(&was_locked);
		int count = h ? h->size : 0;
		if (h && !was_locked && (unsigned)p_index < (unsigned)count)
			ret = elements_of(h)[p_index];
		if (h)
			Memory::unlock(mem);
		// The count read under the lock, named as the report names it.
		auto size = [count]() { return count; };
		ERR_FAIL_INDEX_V(p_index, size(), ret);
		if (was_locked)
			ERR_FAIL_COND_V(Memory::is_locked(mem), ret);
		return ret;
	}

	T operator[](int p_index) const { return get(p_index); }

	bool is_locked() const { return Memory::is_locked(mem); }

	// Direct access: read_lock() or write_lock(), then read() or write() for
	// the first element, at most size() elements, then unlock().
	void read_lock() const {
		if (mem.is_null())
			return;
		Error err = Memory::lock(mem);
		ERR_FAIL_COND(err);
	}

	void write_lock() {
		if (mem.is_null())
			return;
		copy_on_write();
		Error err = Memory::lock(mem);
		ERR_FAIL_COND(err);
	}

	const T *read() const {
		if (mem.is_null() || !Memory::get(mem))
			return nullptr;
		return elements();
	}

	// Null as well while the block is still shared (its private copy could
	// not be made), so a write never reaches the other copies.
	T *write() {
		if (mem.is_null() || !Memory::get(mem) || header()->refcount > 1)
			return nullptr;
		return elements();
	}

	void unlock() const {
		if (!mem.is_null())
			Memory::unlock(mem);
	}

	// Direct reading with one call to the pool for the lock, the address
	// and the count: the first element, the count in r_size. Null, with
	// r_size 0 and nothing locked, for an empty array or a refused lock
	// (the pool has reported); only a non-null answer is paired with
	// unlock().
	const T *read_lock_sized(int &r_size) const {
		const Header *h = lock_header();
		r_size = h ? h->size : 0;
		return h ? elements_of(h) : nullptr;
	}

	DVector &operator=(const DVector &p_from) {
		if (this != &p_from) {
			unreference();
			reference(p_from);
		}
		return *this;
	}

	// A move hands the block over without counting: the source is left
	// empty.
	DVector &operator=(DVector &&p_from) noexcept {
		if (this != &p_from) {
			DVector released;
			released.mem = mem; // released last: p_from may live in this block
			mem = p_from.mem;
			p_from.mem = MID();
		}
		return *this;
	}

	DVector() {}
	// An array of copies of p_count elements from p_elements, made with one
	// block and one lock, where resize and a write lock ask the pool a dozen
	// times. It stays empty when the block cannot be had (reported). Copying
	// an element never reaches a script, so nothing unwinds between the lock
	// and the unlock.
	DVector(const T *p_elements, int p_count) {
		ERR_FAIL_COND(p_count<0);
		ERR_FAIL_COND(size_overflows(p_count, sizeof(T), sizeof(Header)));
		if (p_count == 0)
			return;
		MID block = Memory::alloc_dynamic(int(sizeof(Header) + p_count * sizeof(T)), "DVector::DVector()");
		ERR_FAIL_COND(block.is_null());
		Header *h = (Header *)Memory::lock_get(block);
		if (!h)
			Memory::free_dynamic(block);
		ERR_FAIL_COND(!h);
		*h = Header{ p_count, 1 };
		std::uninitialized_copy(p_elements, p_elements + p_count, elements_of(h));
		Memory::unlock(block);
		mem = block;
	}
	DVector(const DVector &p_from) { reference(p_from); }
	DVector(DVector &&p_from) noexcept :
			mem(p_from.mem) { p_from.mem = MID(); }
	~DVector() { unreference(); }
};

#endif
