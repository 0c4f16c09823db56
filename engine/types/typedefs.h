#ifndef TYPEDEFS_H
#define TYPEDEFS_H

#include <cstddef>
#include <cstdint>

#include "types/error_macros.h"

// Fixed-width names used throughout the engine; sizes, counts and indexes
// stay signed 32-bit ints.
typedef uint8_t Uint8;
typedef int8_t Sint8;
typedef uint16_t Uint16;
typedef int16_t Sint16;
typedef uint32_t Uint32;
typedef int32_t Sint32;
typedef uint64_t Uint64;
typedef int64_t Sint64;

#ifndef ABS
#define ABS(m_v) (((m_v) < 0) ? (-(m_v)) : (m_v))
#endif
#ifndef MIN
#define MIN(m_a, m_b) (((m_a) < (m_b)) ? (m_a) : (m_b))
#endif
#ifndef MAX
#define MAX(m_a, m_b) (((m_a) > (m_b)) ? (m_a) : (m_b))
#endif
#ifndef CLAMP
#define CLAMP(m_a, m_min, m_max) (((m_a) < (m_min)) ? (m_min) : (((m_a) > (m_max)) ? (m_max) : (m_a)))
#endif

template <class T>
inline void SWAP(T &p_a, T &p_b) {
	T aux = p_a;
	p_a = p_b;
	p_b = aux;
}

// Placement with a room check: constructs at p_pointer only when the object
// fits in the p_alloc_check bytes available there; otherwise reports and
// yields null, so the constructor is skipped.
inline void *operator new(size_t p_bytes, void *p_pointer, size_t p_alloc_check) noexcept {
	void *nil = nullptr;
	ERR_FAIL_COND_V(p_bytes > p_alloc_check, nil);
	return p_pointer;
}

#endif
