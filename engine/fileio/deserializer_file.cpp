/*
 * Reads values from an open file at its current position. The scalar reads fetch first and test
 * for the end afterwards, so a value that ran past the end is still returned, with the stream
 * marked failed. get_string works the other way round: it compares its count with the bytes left
 * before reading, then decodes in a scratch buffer that later strings reuse.
 */
#include "fileio/deserializer_file.h"

#include <climits>

#include "types/dvector_lock.h"
#include "types/variant.h"

Sint8 Deserializer_File::get_int8() {
	return Sint8(checked(file->get_8()));
}

Uint8 Deserializer_File::get_uint8() {
	return checked(file->get_8());
}

void Deserializer_File::get_uint8_array(Uint8 *p_data, int p_count) {
	if (p_count > 0)
		file->get_buffer(p_data, p_count);
	check_end();
}

Sint16 Deserializer_File::get_int16() {
	return Sint16(checked(file->get_16()));
}

Uint16 Deserializer_File::get_uint16() {
	return checked(file->get_16());
}

void Deserializer_File::get_uint16_array(Uint16 *p_data, int p_count) {
	// Goes through the file's own 16-bit read, as a plain block read would miss its endian swap.
	for (int i = 0; i < p_count; i++)
		p_data[i] = file->get_16();
	check_end();
}

Sint32 Deserializer_File::get_int32() {
	return Sint32(checked(file->get_32()));
}

Uint32 Deserializer_File::get_uint32() {
	return checked(file->get_32());
}

void Deserializer_File::get_uint32_array(Uint32 *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		p_data[i] = file->get_32();
	check_end();
}

Sint64 Deserializer_File::get_int64() {
	return Sint64(checked(file->get_64()));
}

Uint64 Deserializer_File::get_uint64() {
	return checked(file->get_64());
}

void Deserializer_File::get_uint64_array(Uint64 *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		p_data[i] = file->get_64();
	check_end();
}

float Deserializer_File::get_float() {
	Uint8 bytes[4];
	file->get_buffer(bytes, 4);
	check_end();
	return decode_float(bytes);
}

void Deserializer_File::get_float_array(float *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		p_data[i] = get_float();
}

double Deserializer_File::get_double() {
	Uint8 bytes[8];
	file->get_buffer(bytes, 8);
	check_end();
	return decode_double(bytes);
}

void Deserializer_File::get_double_array(double *p_data, int p_count) {
	for (int i = 0; i < p_count; i++)
		p_data[i] = get_double();
}

bool Deserializer_File::reserve_scratch(Uint32 p_len) {
	// Strictly greater leaves room for the terminator: a size of 8 serves texts of up to 7 bytes.
	if (scratch.size() > Sint64(p_len))
		return true;
	// Tested before p_len + 1 is formed, which would wrap to 0 for 0xFFFFFFFF.
	DES_FAIL_COND_V(this, size_overflows(p_len, 1, 1), false);
	if (scratch.resize(p_len + 1) == OK)
		return true;
	set_error(); // the array has reported; the string's bytes stay unread
	return false;
}

String Deserializer_File::get_string() {
	Uint32 len = get_uint32();
	// The length comes from the file: it may not claim more than is left.
	Uint32 bytes_left = get_bytes_left();
	DES_FAIL_COND_V(this, len>bytes_left, "");
	String res;
	if (len == 0 || !reserve_scratch(len))
		return res;
	DVectorWriteLock<Uint8> bytes(scratch);
	if (!bytes.ptr()) {
		set_error();
		return res;
	}
	file->get_buffer(bytes.ptr(), len);
	check_end();
	// The scratch may still hold a longer earlier text, so the terminator is set each time to cut
	// off its old bytes.
	bytes.ptr()[len] = 0;
	res.parse_utf8((const char *)bytes.ptr());
	return res;
}

void Deserializer_File::get_variant(Variant &r_value) {
	r_value.deserialize(this);
}

int Deserializer_File::get_bytes_left() {
	Sint64 left = Sint64(file->get_len()) - file->get_pos();
	// A position past the end gives 0, and a remainder too large for an int gives INT_MAX.
	return int(CLAMP(left, Sint64(0), Sint64(INT_MAX)));
}

void Deserializer_File::check_end() {
	// An earlier failure of another kind also silences this report, so one bad value does not
	// cause a second message.
	if (!get_error())
		DES_FAIL_COND(this, file->eof_reached());
}
