#ifndef VECTOR_H
#define VECTOR_H

#include <new>

#include "os/memory.h"
#include "types/error_list.h"
#include "types/error_macros.h"

// The plain growable array of engine internals: one exactly sized block of
// the static pool, owned by this Vector alone (it is never shared, so it is
// not copyable either). Growth reallocates the block, which moves the
// elements bytewise: T must not point into itself.
template <class T>
class Vector {
	T *ptr = nullptr;
	int element_count = 0;

	// What an accessor hands back after a bad index: one element per element
	// type, made on first use and reset to the default on each use, so the
	// caller never gets a reference outside the array and never reads what
	// an earlier caller wrote there.
	struct OutOfRangeElement {
		operator T &() const {
			static T element;
			element = T();
			return element;
		}
	};
	static constexpr OutOfRangeElement aux{};

	Error grow(int p_size);
	Error shrink(int p_size);

public:
	int size() const { return element_count; }
	Error resize(int p_size);
	void clear() { resize(0); }

	T &operator[](int p_index) {
		ERR_FAIL_COND_V(p_index<0 || p_index>=element_count, aux);
		return ptr[p_index];
	}
	const T &get(int p_index) const {
		ERR_FAIL_COND_V(p_index<0 || p_index>=element_count, aux);
		return ptr[p_index];
	}
	const T &operator[](int p_index) const { return get(p_index); }

	bool push_back(const T &p_val);
	void remove(int p_index);
	Error insert(int p_pos, const T &p_val);

	Vector() {}
	Vector(const Vector &) = delete;
	Vector &operator=(const Vector &) = delete;
	~Vector() { clear(); }
};

template <class T>
Error Vector<T>::resize(int p_size) {
	ERR_FAIL_COND_V(p_size<0, ERR_INVALID_PARAMETER);
	if (p_size > element_count)
		return grow(p_size);
	if (p_size < element_count)
		return shrink(p_size);
	return OK;
}

template <class T>
Error Vector<T>::grow(int p_size) {
	ERR_FAIL_COND_V(size_overflows(p_size, sizeof(T)), ERR_OUT_OF_MEMORY);
	size_t bytes = size_t(p_size) * sizeof(T);
	if (element_count == 0) {
		ptr = static_cast<T *>(Memory::alloc_static(bytes, ""));
		ERR_FAIL_COND_V(!ptr, ERR_OUT_OF_MEMORY);
	} else {
		T *ptrnew = static_cast<T *>(Memory::realloc_static(ptr, bytes));
		ERR_FAIL_COND_V(!ptrnew, ERR_OUT_OF_MEMORY);
		ptr = ptrnew;
	}
	for (int i = element_count; i < p_size; i++)
		::new (static_cast<void *>(&ptr[i])) T;
	element_count = p_size;
	return OK;
}

template <class T>
Error Vector<T>::shrink(int p_size) {
	for (int i = p_size; i < element_count; i++)
		ptr[i].~T();
	// The dropped elements are gone whatever the pool answers below, so the
	// count follows now; a refused shrink only leaves the block larger.
	element_count = p_size;
	if (p_size == 0) {
		Memory::free_static(ptr);
		ptr = nullptr;
		return OK;
	}
	T *ptrnew = static_cast<T *>(Memory::realloc_static(ptr, size_t(p_size) * sizeof(T)));
	ERR_FAIL_COND_V(!ptrnew, ERR_OUT_OF_MEMORY);
	ptr = ptrnew;
	return OK;
}

template <class T>
bool Vector<T>::push_back(const T &p_val) {
	// p_val may be one of our own elements, which growth moves.
	T value = p_val;
	ERR_FAIL_COND_V(resize(element_count+1), true);
	ptr[element_count - 1] = value;
	return false;
}

template <class T>
void Vector<T>::remove(int p_index) {
	ERR_FAIL_INDEX(p_index, element_count);
	for (int i = p_index; i < element_count - 1; i++)
		ptr[i] = ptr[i + 1];
	resize(element_count - 1);
}

template <class T>
Error Vector<T>::insert(int p_pos, const T &p_val) {
	ERR_FAIL_INDEX_V(p_pos, size()+1, ERR_INVALID_PARAMETER);
	// p_val may be one of our own elements, which growth moves.
	T value = p_val;
	Error err = resize(element_count + 1);
	if (err != OK)
		return err;
	for (int i = element_count - 1; i > p_pos; i--)
		ptr[i] = ptr[i - 1];
	ptr[p_pos] = value;
	return OK;
}

#endif
