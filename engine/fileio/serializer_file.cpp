/*
 * Passes each typed write on as stores to the borrowed file, holding nothing back in this object.
 * Signed integers are cast to the unsigned type of their width, which keeps the bit pattern. A
 * Variant is handed this writer and calls back into these methods for its parts.
 */
#include "fileio/serializer_file.h"

#include "types/variant.h"

void Serializer_File::add_int8(Sint8 p_value) {
	file->store_8(Uint8(p_value));
}

void Serializer_File::add_uint8(Uint8 p_value) {
	file->store_8(p_value);
}

void Serializer_File::add_uint8_array(const Uint8 *p_data, int p_count) {
	// A count of zero or less stores nothing and leaves p_data untouched.
	if (p_count > 0)
		file->store_buffer(p_data, p_count);
}

void Serializer_File::add_int16(Sint16 p_value) {
	file->store_16(Uint16(p_value));
}

void Serializer_File::add_uint16(Uint16 p_value) {
	file->store_16(p_value);
}

void Serializer_File::add_uint16_array(const Uint16 *p_data, int p_count) {
	// Stored one at a time so that the file can order the bytes of each element; a block store
	// would put down the host's order.
	for (int i = 0; i < p_count; i++)
		file->store_16(p_data[i]);
}

void Serializer_File::add_int32(Sint32 p_value) {
	file->store_32(Uint32(p_value));
}

void Serializer_File::add_uint32(Uint32 p_value) {
	file->store_32(p_value);
}

void Serializer_File::add_uint32_array(const Uint32 *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		file->store_32(p_data[i]);
}

void Serializer_File::add_int64(Sint64 p_value) {
	file->store_64(Uint64(p_value));
}

void Serializer_File::add_uint64(Uint64 p_value) {
	file->store_64(p_value);
}

void Serializer_File::add_uint64_array(const Uint64 *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		file->store_64(p_data[i]);
}

void Serializer_File::add_float(float p_value) {
	Uint8 bytes[4];
	// The encoder fills bytes and returns 4 before the store runs: 1.0f goes out as 00 00 80 3F.
	file->store_buffer(bytes, encode_float(p_value, bytes));
}

void Serializer_File::add_float_array(const float *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		add_float(p_data[i]);
}

void Serializer_File::add_double(double p_value) {
	Uint8 bytes[8];
	file->store_buffer(bytes, encode_double(p_value, bytes));
}

void Serializer_File::add_double_array(const double *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		add_double(p_data[i]);
}

// The count goes to the file directly, not through add_uint32.
void Serializer_File::add_string(const String &p_string) {
	CharString utf8 = p_string.utf8();
	// Counts bytes, not characters, and stops at the first zero byte: "é" stores a count of 2, six
	// bytes in all.
	Uint32 len = strlen(utf8.get_data());
	file->store_32(len);
	file->store_buffer((const Uint8 *)utf8.get_data(), len);
}

void Serializer_File::add_variant(const Variant &p_variant) {
	p_variant.serialize(this);
}
