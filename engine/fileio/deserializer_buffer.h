#ifndef DESERIALIZER_BUFFER_H
#define DESERIALIZER_BUFFER_H

#include "fileio/deserializer.h"

class DeserializerNames;

// Reads the byte format from a block of memory, as SerializerArray writes it
// (a string's count includes its zero byte). The bytes are neither copied
// nor owned: the caller keeps them alive while reading. Every read is
// checked against the bytes that remain; a read that does not fit reports,
// consumes nothing, marks the stream failed and answers 0 or "".
class DeserializerBuffer : public Deserializer {
	const Uint8 *buffer = nullptr; // the next unread byte
	int buffer_len = 0; // bytes that remain
	DeserializerNames *names = nullptr; // texts read before, where the owner keeps them

	Uint8 read_8();
	Uint16 read_16();
	Uint32 read_32();
	Uint64 read_64();
	// p_bytes bytes, taken as checked by the caller.
	const Uint8 *consume(int p_bytes) {
		const Uint8 *src = buffer;
		buffer += p_bytes;
		buffer_len -= p_bytes;
		return src;
	}
	template <class T, T (*DECODE)(const Uint8 *)>
	void decode_array(T *p_data, int p_count);
	// The text of p_len (> 0) counted bytes.
	static String decode_string(const Uint8 *p_bytes, int p_len);

public:
	Sint8 get_int8() override;
	Uint8 get_uint8() override;
	void get_uint8_array(Uint8 *p_data, int p_count) override;
	Sint16 get_int16() override;
	Uint16 get_uint16() override;
	void get_uint16_array(Uint16 *p_data, int p_count) override;
	Sint32 get_int32() override;
	Uint32 get_uint32() override;
	void get_uint32_array(Uint32 *p_data, int p_count) override;
	Sint64 get_int64() override;
	Uint64 get_uint64() override;
	void get_uint64_array(Uint64 *p_data, int p_count) override;
	float get_float() override;
	void get_float_array(float *p_data, int p_count) override;
	double get_double() override;
	void get_double_array(double *p_data, int p_count) override;
	// UTF-8 up to the first zero byte within the counted bytes; all the
	// counted bytes are consumed, also when they are not valid UTF-8 (the
	// result is then empty).
	String get_string() override;
	// get_string, answered from the names given by set_names where they
	// hold the text.
	String get_name() override;
	void get_variant(Variant &r_value) override;

	bool has_direct_arrays() const override { return true; }
	// get_name then looks names up in p_names (kept by the caller while
	// reading) and keeps the ones it reads there.
	void set_names(DeserializerNames *p_names) { names = p_names; }
	int get_bytes_left() override { return buffer_len; }

	// A length of 0 or less is reported and leaves nothing to read, with
	// the stream already failed.
	DeserializerBuffer(const Uint8 *p_buffer, int p_len);
};

#endif
