#include "fileio/serializer_array.h"

#include <algorithm>
#include <climits>

#include "types/variant.h"

namespace {

// The array's block also holds the DVector header.
const Sint64 MAX_BYTES = INT_MAX - 64;
const Sint64 MIN_CAPACITY = 64;

int encode_uint8(Uint8 p_value, Uint8 *p_dst) {
	*p_dst = p_value;
	return 1;
}

} // namespace

bool SerializerArray::grow(Sint64 p_bytes) {
	Sint64 needed = used + p_bytes;
	ERR_FAIL_COND_V(needed>MAX_BYTES, false);
	// Doubling keeps the cost of an append constant.
	int new_capacity = int(CLAMP(Sint64(capacity) * 2, MAX(needed, MIN_CAPACITY), MAX_BYTES));
	bool from_inline = is_inline();
	release_lock();
	// Bytes past those written are never read: get_data trims them.
	Error err = data.resize_for_overwrite(new_capacity); // a failure has reported
	data.write_lock();
	locked = true;
	write_ptr = data.write();
	if (from_inline) {
		if (!write_ptr) { // the written bytes stay where they are
			restore_inline();
			return false;
		}
		memcpy(write_ptr, inline_bytes, used);
	}
	// Without a writable block nothing fits: every append comes back here.
	capacity = write_ptr ? data.size() : used;
	return err == OK && write_ptr;
}

void SerializerArray::restore_inline() {
	release_lock();
	data = DVector<Uint8>();
	write_ptr = inline_bytes;
	capacity = INLINE_BYTES;
}

void SerializerArray::release_lock() {
	if (!locked)
		return;
	data.unlock();
	locked = false;
	write_ptr = nullptr;
	capacity = used;
}

template <class T, int (*ENCODE)(T, Uint8 *)>
void SerializerArray::append_array(const T *p_data, int p_count) {
	if (p_count <= 0)
		return;
	Uint8 *dst = append(Sint64(p_count) * sizeof(T));
	if (!dst)
		return;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	// The host's byte order is the format's.
	memcpy(dst, p_data, sizeof(T) * p_count);
#else
	for (int i = 0; i < p_count; i++)
		dst += ENCODE(p_data[i], dst);
#endif
}

void SerializerArray::add_int8(Sint8 p_value) {
	add_uint8(Uint8(p_value));
}

void SerializerArray::add_uint8(Uint8 p_value) {
	if (Uint8 *dst = append(1))
		*dst = p_value;
}

void SerializerArray::add_uint8_array(const Uint8 *p_data, int p_count) {
	append_array<Uint8, encode_uint8>(p_data, p_count);
}

void SerializerArray::add_int16(Sint16 p_value) {
	add_uint16(Uint16(p_value));
}

void SerializerArray::add_uint16(Uint16 p_value) {
	if (Uint8 *dst = append(2))
		encode_uint16(p_value, dst);
}

void SerializerArray::add_uint16_array(const Uint16 *p_data, int p_count) {
	append_array<Uint16, encode_uint16>(p_data, p_count);
}

void SerializerArray::add_int32(Sint32 p_value) {
	add_uint32(Uint32(p_value));
}

void SerializerArray::add_uint32(Uint32 p_value) {
	if (Uint8 *dst = append(4))
		encode_uint32(p_value, dst);
}

void SerializerArray::add_uint32_array(const Uint32 *p_data, int p_count) {
	append_array<Uint32, encode_uint32>(p_data, p_count);
}

void SerializerArray::add_int64(Sint64 p_value) {
	add_uint64(Uint64(p_value));
}

void SerializerArray::add_uint64(Uint64 p_value) {
	if (Uint8 *dst = append(8))
		encode_uint64(p_value, dst);
}

void SerializerArray::add_uint64_array(const Uint64 *p_data, int p_count) {
	append_array<Uint64, encode_uint64>(p_data, p_count);
}

void SerializerArray::add_float(float p_value) {
	if (Uint8 *dst = append(4))
		encode_float(p_value, dst);
}

void SerializerArray::add_float_array(const float *p_data, int p_count) {
	append_array<float, encode_float>(p_data, p_count);
}

void SerializerArray::add_double(double p_value) {
	if (Uint8 *dst = append(8))
		encode_double(p_value, dst);
}

void SerializerArray::add_double_array(const double *p_data, int p_count) {
	append_array<double, encode_double>(p_data, p_count);
}

// Count plus one, the bytes, then a zero byte the reader may decode in place.
Uint8 *SerializerArray::append_string(Uint32 p_bytes) {
	Uint8 *dst = append(Sint64(p_bytes) + 5);
	if (!dst)
		return nullptr;
	dst += encode_uint32(p_bytes + 1, dst);
	dst[p_bytes] = 0;
	return dst;
}

// Most text (names, paths, keys) is ASCII, one byte a character: it is
// narrowed straight into the block without an encoded copy first.
void SerializerArray::add_string(const String &p_string) {
	// The UTF-8 form keeps the text up to its first zero character (the
	// reader would stop there anyway).
	int ascii = p_string.ascii_text_length();
	if (ascii >= 0) {
		const CharType *chars = p_string.c_str();
		if (Uint8 *dst = append_string(ascii))
			std::copy(chars, chars + ascii, dst);
		return;
	}
	CharString utf8 = p_string.utf8();
	Uint32 len = strlen(utf8.get_data());
	if (Uint8 *dst = append_string(len))
		memcpy(dst, utf8.get_data(), len);
}

void SerializerArray::add_variant(const Variant &p_variant) {
	p_variant.serialize(this);
}

DVector<Uint8> SerializerArray::get_data() {
	if (is_inline())
		return DVector<Uint8>(inline_bytes, used); // a failure has reported
	release_lock();
	data.resize(used);
	return data;
}

// A block still locked for writing is this writer's alone and is kept for
// the next writes; one handed out by get_data is let go, and the writer
// writes inline again.
void SerializerArray::clear() {
	if (!locked && !is_inline())
		restore_inline();
	used = 0;
}
