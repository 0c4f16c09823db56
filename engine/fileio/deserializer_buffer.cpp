/*
 * Decodes values from a block of memory by moving one cursor forward. The scalar and array reads
 * compare the size they need with the bytes left and only then call consume, which checks nothing
 * itself. A string is a 32-bit count followed by that many bytes. get_name may answer from the
 * kept names instead of decoding, but moves past the same bytes as get_string, so the read after
 * it starts at the same place either way.
 */
#include "fileio/deserializer_buffer.h"

#include "fileio/deserializer_names.h"
#include "os/memory.h"
#include "types/variant.h"

DeserializerBuffer::DeserializerBuffer(const Uint8 *p_buffer, int p_len) {
	// Returning here keeps the buffer null and the length 0, so later scalar reads fail their own
	// length tests.
	DES_FAIL_COND(this, p_len<=0);
	buffer = p_buffer;
	buffer_len = p_len;
}

Uint8 DeserializerBuffer::read_8() {
	DES_FAIL_COND_V(this, buffer_len<1, 0);
	return *consume(1);
}

Uint16 DeserializerBuffer::read_16() {
	DES_FAIL_COND_V(this, buffer_len<2, 0);
	return decode_uint16(consume(2));
}

Uint32 DeserializerBuffer::read_32() {
	DES_FAIL_COND_V(this, buffer_len<4, 0);
	return decode_uint32(consume(4));
}

Uint64 DeserializerBuffer::read_64() {
	DES_FAIL_COND_V(this, buffer_len<8, 0);
	return decode_uint64(consume(8));
}

Sint8 DeserializerBuffer::get_int8() {
	return Sint8(read_8());
}

Uint8 DeserializerBuffer::get_uint8() {
	return read_8();
}

Sint16 DeserializerBuffer::get_int16() {
	return Sint16(read_16());
}

Uint16 DeserializerBuffer::get_uint16() {
	return read_16();
}

Sint32 DeserializerBuffer::get_int32() {
	return Sint32(read_32());
}

Uint32 DeserializerBuffer::get_uint32() {
	return read_32();
}

Sint64 DeserializerBuffer::get_int64() {
	return Sint64(read_64());
}

Uint64 DeserializerBuffer::get_uint64() {
	return read_64();
}

float DeserializerBuffer::get_float() {
	Uint32 bits = read_32();
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

double DeserializerBuffer::get_double() {
	Uint64 bits = read_64();
	double value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

// The array reads test the byte count first and a negative count second.
// The count is widened so that the byte count of a huge request cannot
// overflow and pass the test.
template <class T, T (*DECODE)(const Uint8 *)>
void DeserializerBuffer::decode_array(T *p_data, int p_count) {
	// The callers have tested this product against buffer_len, so it fits the int that consume
	// takes.
	const Uint8 *src = consume(p_count * sizeof(T));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	// The host's byte order is the format's.
	if (p_count > 0)
		memcpy(p_data, src, sizeof(T) * p_count);
#else
	// Assembling each element through DECODE gives a host of another byte order the same values.
	for (int i = 0; i < p_count; i++)
		p_data[i] = DECODE(src + i * sizeof(T));
#endif
}

void DeserializerBuffer::get_uint8_array(Uint8 *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	DES_FAIL_COND(this, buffer_len<p_count);
	// A negative count passes the test above, being less than any length, and is caught here.
	DES_FAIL_COND(this, p_count<0);
	// With a count of 0 the buffer may be null, so memcpy is not called at all.
	if (p_count > 0)
		memcpy(p_data, consume(p_elements), p_elements);
}

void DeserializerBuffer::get_uint16_array(Uint16 *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	// Three elements need 6 bytes: with 5 left the read is refused and p_data stays as it was.
	DES_FAIL_COND(this, buffer_len< (p_count*2));
	DES_FAIL_COND(this, p_count<0);
	decode_array<Uint16, decode_uint16>(p_data, p_elements);
}

void DeserializerBuffer::get_uint32_array(Uint32 *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	DES_FAIL_COND(this, buffer_len<(4*p_count));
	DES_FAIL_COND(this, p_count<0);
	decode_array<Uint32, decode_uint32>(p_data, p_elements);
}

void DeserializerBuffer::get_uint64_array(Uint64 *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	DES_FAIL_COND(this, buffer_len<(8*p_count));
	DES_FAIL_COND(this, p_count<0);
	decode_array<Uint64, decode_uint64>(p_data, p_elements);
}

void DeserializerBuffer::get_float_array(float *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	DES_FAIL_COND(this, buffer_len<(4*p_count));
	DES_FAIL_COND(this, p_count<0);
	decode_array<float, decode_float>(p_data, p_elements);
}

void DeserializerBuffer::get_double_array(double *p_data, int p_elements) {
	Sint64 p_count = p_elements;
	DES_FAIL_COND(this, buffer_len<(8*p_count));
	DES_FAIL_COND(this, p_count<0);
	decode_array<double, decode_double>(p_data, p_elements);
}

String DeserializerBuffer::get_string() {
	DES_FAIL_COND_V(this, buffer_len<4, "");
	// Widened: a count past INT_MAX is simply too long.
	Sint64 len = read_32();
	// A count of 0xFFFFFFFF is 4294967295 here, not -1, and so is refused.
	DES_FAIL_COND_V(this, buffer_len<len, "");
	const Uint8 *bytes = consume(int(len));
	// An empty text must not reach decode_string, which looks at the byte before p_len.
	return len == 0 ? String() : decode_string(bytes, int(len));
}

String DeserializerBuffer::get_name() {
	if (!names || buffer_len < 4)
		return get_string();
	// Only peeked at: the cursor stays on the count, so get_string can still read it on the paths
	// below.
	Sint64 len = decode_uint32(buffer); // widened, as get_string reads it
	// An empty or oversized text is left to get_string, which also does the reporting.
	if (len == 0 || buffer_len - 4 < len)
		return get_string();
	const String *known = names->find(buffer + 4, int(len));
	if (known) {
		// Skips the count and the text together: 4 + 6 = 10 bytes for a five-letter name with its
		// zero byte.
		consume(4 + int(len));
		return *known;
	}
	// Noted before get_string moves the cursor; the caller's memory still holds the bytes when
	// keep copies them.
	const Uint8 *bytes = buffer + 4;
	String name = get_string();
	names->keep(bytes, int(len), name);
	return name;
}

String DeserializerBuffer::decode_string(const Uint8 *p_bytes, int p_len) {
	String res;
	// The array writer ends every string with its zero byte: found at the
	// end without a search.
	if (p_bytes[p_len - 1] == 0 || memchr(p_bytes, 0, p_len)) {
		// parse_utf8 is given no length, so it depends on the zero byte just found within the
		// counted bytes.
		res.parse_utf8((const char *)p_bytes);
		return res;
	}
	// No terminator among the counted bytes: decode a terminated copy.
	char *copy = (char *)Memory::alloc_static(p_len + 1, "DeserializerBuffer::get_string()");
	// The counted bytes are already consumed, so the next read starts in the right place even when
	// the text comes back empty.
	if (!copy)
		return res;
	memcpy(copy, p_bytes, p_len);
	copy[p_len] = 0;
	res.parse_utf8(copy);
	Memory::free_static(copy);
	return res;
}

void DeserializerBuffer::get_variant(Variant &r_value) {
	r_value.deserialize(this);
}
