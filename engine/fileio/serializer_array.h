#ifndef SERIALIZER_ARRAY_H
#define SERIALIZER_ARRAY_H

#include "fileio/serializer.h"
#include "types/dvector.h"

// Appends the byte format to a byte array in memory: database blobs, IPC
// messages, network packets. Everything is least significant byte first. A
// string is its UTF-8 byte count plus one, the bytes and a zero byte; the
// matching reader is DeserializerBuffer.
//
// The first bytes go to a block inside the writer: most blobs and messages
// fit there, and are then handed over in one exactly sized array. Past it the
// array grows geometrically and stays locked while writing, so appending a
// value costs a few stores; get_data() trims it to the bytes written.
class SerializerArray : public Serializer {
	enum {
		INLINE_BYTES = 512
	};

	// Either write_ptr is inline_bytes and data is empty, or the bytes live
	// in data: write_ptr is its first byte while locked, null once handed
	// over.
	Uint8 inline_bytes[INLINE_BYTES];
	DVector<Uint8> data; // at least capacity bytes, of which used are written
	bool locked = false; // data is write-locked and write_ptr its first byte
	Uint8 *write_ptr = inline_bytes;
	int used = 0;
	int capacity = INLINE_BYTES; // bytes that may be written through write_ptr

	bool is_inline() const { return write_ptr == inline_bytes; }

	// Grows data to hold p_bytes more; false (reported) when it cannot.
	bool grow(Sint64 p_bytes);
	void release_lock();
	// Back to writing inline, the block let go.
	void restore_inline();

	// Where the next p_bytes go, or null when the array cannot grow.
	Uint8 *append(Sint64 p_bytes) {
		if (p_bytes > capacity - used && !grow(p_bytes))
			return nullptr;
		Uint8 *dst = write_ptr + used;
		used += int(p_bytes);
		return dst;
	}

	// Room for a string of p_bytes bytes, its count and terminator written;
	// null when the array cannot grow.
	Uint8 *append_string(Uint32 p_bytes);

	template <class T, int (*ENCODE)(T, Uint8 *)>
	void append_array(const T *p_data, int p_count);

public:
	void add_int8(Sint8 p_value) override;
	void add_uint8(Uint8 p_value) override;
	void add_uint8_array(const Uint8 *p_data, int p_count) override;
	void add_int16(Sint16 p_value) override;
	void add_uint16(Uint16 p_value) override;
	void add_uint16_array(const Uint16 *p_data, int p_count) override;
	void add_int32(Sint32 p_value) override;
	void add_uint32(Uint32 p_value) override;
	void add_uint32_array(const Uint32 *p_data, int p_count) override;
	void add_int64(Sint64 p_value) override;
	void add_uint64(Uint64 p_value) override;
	void add_uint64_array(const Uint64 *p_data, int p_count) override;
	void add_float(float p_value) override;
	void add_float_array(const float *p_data, int p_count) override;
	void add_double(double p_value) override;
	void add_double_array(const double *p_data, int p_count) override;
	void add_string(const String &p_string) override;
	void add_variant(const Variant &p_variant) override;
	bool has_direct_arrays() const override { return true; }

	// The bytes written so far, exactly sized and shared: writing on leaves
	// the returned array as it is.
	DVector<Uint8> get_data();
	// The bytes written so far, lent until the next write, clear or
	// get_data; null where none are held (after get_data, or a failed
	// growth, reported).
	const Uint8 *lend_bytes() const { return write_ptr; }
	// Bytes written so far.
	int get_size() const { return used; }
	// Forgets everything written, so the writer can be used again; a block
	// not handed out by get_data is kept for the next writes.
	void clear();

	SerializerArray() {}
	SerializerArray(const SerializerArray &) = delete; // write_ptr may point into itself
	SerializerArray &operator=(const SerializerArray &) = delete;
	~SerializerArray() override { release_lock(); }
};

#endif
