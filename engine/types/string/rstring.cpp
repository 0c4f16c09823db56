#include "types/string/ustring.h"

#include "os/memory.h"
#include "types/error_macros.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Bytes of a block holding p_len characters: the next power of two not below
// header, characters and terminator, so appends reallocate only at doublings
// (the in-place append in the header relies on this rounding).
size_t block_size(int p_len) {
	Uint32 bytes = 2 * (Uint32)p_len + 12;
	return (size_t)1 << (32 - __builtin_clz(bytes - 1));
}

// Lengths are refused, not wrapped, past what a block can hold.
bool length_ok(Sint64 p_len) {
	ERR_FAIL_COND_V(p_len < 0 || p_len > String::MAX_LENGTH, false);
	return true;
}

// 8-bit text widens as signed bytes: 0x80-0xFF become 0xFF80-0xFFFF.
CharType widen(char p_char) {
	return (CharType)(signed char)p_char;
}

CharType widen(CharType p_char) {
	return p_char;
}

CharType upper(CharType p_char) {
	return (p_char >= 'a' && p_char <= 'z') ? CharType(p_char - ('a' - 'A')) : p_char;
}

bool is_digit(CharType p_char) {
	return p_char >= '0' && p_char <= '9';
}

// Three-way comparison of two texts unit by unit after p_fold; a proper
// prefix comes first.
template <class Fold>
int compare_units(const CharType *p_a, int p_alen, const CharType *p_b, int p_blen, Fold p_fold) {
	int common = MIN(p_alen, p_blen);
	for (int i = 0; i < common; i++) {
		CharType a = p_fold(p_a[i]), b = p_fold(p_b[i]);
		if (a != b)
			return a < b ? -1 : 1;
	}
	return p_alen < p_blen ? -1 : (p_alen > p_blen ? 1 : 0);
}

CharType same(CharType p_char) {
	return p_char;
}

// Three-way comparison with a zero-terminated text (null counts as empty).
template <class T>
int compare_terminated(const CharType *p_a, int p_alen, const T *p_b) {
	if (!p_b)
		return p_alen ? 1 : 0;
	for (int i = 0; i < p_alen; i++) {
		if (!p_b[i])
			return 1;
		CharType b = widen(p_b[i]);
		if (p_a[i] != b)
			return p_a[i] < b ? -1 : 1;
	}
	return p_b[p_alen] ? -1 : 0;
}

// First occurrence of p_key (p_klen >= 1) in p_src at or after p_from, which
// the caller keeps within 0 .. p_len - p_klen.
template <bool NOCASE>
int search(const CharType *p_src, int p_len, const CharType *p_key, int p_klen, int p_from) {
	int last = p_len - p_klen;
	if (!NOCASE) {
		CharType first = p_key[0];
		size_t rest = (p_klen - 1) * sizeof(CharType);
		for (int i = p_from; i <= last; i++) {
			if (p_src[i] == first && memcmp(p_src + i + 1, p_key + 1, rest) == 0)
				return i;
		}
		return -1;
	}
	for (int i = p_from; i <= last; i++) {
		if (compare_units(p_src + i, p_klen, p_key, p_klen, upper) == 0)
			return i;
	}
	return -1;
}

// djb2 over a zero-terminated text, units read as unsigned.
template <class T>
Uint32 djb2(const T *p_text) {
	Uint32 hash = 5381;
	for (; *p_text; p_text++)
		hash = hash * 33 + (Uint32)(typename std::make_unsigned<T>::type)*p_text;
	return hash;
}

// Length of the UTF-8 sequence a lead byte starts (its count of leading one
// bits, 1 for ASCII), or 0 for a continuation byte, 0xFE or 0xFF.
int utf8_sequence_length(Uint8 p_lead) {
	int ones = __builtin_clz(~((Uint32)p_lead << 24));
	if (ones == 0)
		return 1;
	return (ones >= 2 && ones <= 6) ? ones : 0;
}

// A high surrogate followed by a low one stands for one character past 16
// bits; lone surrogates are encoded like any other code unit.
bool is_surrogate_pair(const CharType *p_chars, int p_index, int p_len) {
	return (p_chars[p_index] & 0xFC00) == 0xD800 && p_index + 1 < p_len && (p_chars[p_index + 1] & 0xFC00) == 0xDC00;
}

// Length of the run of ASCII bytes that p_src starts with. Eight bytes are
// tested at once (no high bit set in the word) until a word holds another
// byte, which the byte loop then finds.
size_t ascii_prefix_length(const Uint8 *p_src, size_t p_bytes) {
	const Uint64 HIGH_BITS = 0x8080808080808080ull;
	auto ascii_word = [p_src, HIGH_BITS](size_t p_at) {
		Uint64 word;
		memcpy(&word, p_src + p_at, sizeof(word));
		return (word & HIGH_BITS) == 0;
	};
	size_t n = 0;
	for (; n + sizeof(Uint64) <= p_bytes; n += sizeof(Uint64)) {
		if (!ascii_word(n))
			break;
	}
	// A short rest is tested as the last word of the text, which overlaps
	// bytes already found ASCII.
	if (n < p_bytes && n + sizeof(Uint64) > p_bytes && p_bytes >= sizeof(Uint64) && ascii_word(p_bytes - sizeof(Uint64)))
		return p_bytes;
	while (n < p_bytes && p_src[n] < 0x80)
		n++;
	return n;
}

// Widens p_count ASCII bytes to characters, eight at a time where the
// vector unit allows; a short rest is widened as the last eight, which
// writes some characters twice with the same values.
void widen_ascii(const Uint8 *p_src, size_t p_count, CharType *p_out) {
	size_t i = 0;
#ifdef __SSE2__
	const size_t GROUP = 8;
	auto widen_group = [p_src, p_out](size_t p_at) {
		__m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p_src + p_at));
		_mm_storeu_si128(reinterpret_cast<__m128i *>(p_out + p_at), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
	};
	for (; i + GROUP <= p_count; i += GROUP)
		widen_group(i);
	if (i < p_count && p_count >= GROUP) {
		widen_group(p_count - GROUP);
		return;
	}
#endif
	for (; i < p_count; i++)
		p_out[i] = p_src[i];
}

// Decodes p_bytes of UTF-8 whose first p_ascii bytes are known to be ASCII,
// writing the characters to p_out when it is not null. Returns the
// character count, or -1 at the first invalid sequence. Values above 0xFFFF
// have no 16-bit character and are skipped.
Sint64 decode_utf8(const Uint8 *p_src, size_t p_bytes, size_t p_ascii, CharType *p_out) {
	// Most text (names, paths, keys) is ASCII: one character a byte.
	size_t ascii = p_ascii + ascii_prefix_length(p_src + p_ascii, p_bytes - p_ascii);
	if (p_out)
		widen_ascii(p_src, ascii, p_out);
	Sint64 count = Sint64(ascii);
	p_src += ascii;
	p_bytes -= ascii;
	while (p_bytes > 0) {
		Uint8 lead = p_src[0];
		int len = utf8_sequence_length(lead);
		if (len == 0 || (size_t)len > p_bytes)
			return -1;
		if (len == 2 && (lead & 0xFE) == 0xC0)
			return -1; // overlong: the lead byte carries no payload
		Uint32 value = len == 1 ? lead : (lead & ((1u << (7 - len)) - 1));
		for (int i = 1; i < len; i++) {
			if ((p_src[i] & 0xC0) != 0x80)
				return -1;
			if (i == 2 && value == 0 && ((p_src[2] & 0x7F) >> (7 - len)) == 0)
				return -1; // overlong longer sequence
			value = (value << 6) | (p_src[i] & 0x3F);
		}
		if (value <= 0xFFFF) {
			if (p_out)
				p_out[count] = (CharType)value;
			count++;
		} else if (value <= 0x10FFFF) {
			// Characters past 16 bits travel as a surrogate pair, so text
			// from scripts and files (emoji among it) survives a round trip.
			if (p_out) {
				value -= 0x10000;
				p_out[count] = (CharType)(0xD800 | (value >> 10));
				p_out[count + 1] = (CharType)(0xDC00 | (value & 0x3FF));
			}
			count += 2;
		}
		p_src += len;
		p_bytes -= len;
	}
	return count;
}

const Sint64 POWERS_OF_TEN[] = { 1, 10, 100, 1000, 10000, 100000, 1000000 };

} // namespace

// ---- CharString ----

CharString CharString::_alloc(int p_len, char *&r_data) {
	r_data = nullptr;
	CharString res;
	Holder *holder = (Holder *)Memory::alloc_static(sizeof(Holder), "String::Shared");
	if (!holder)
		return res;
	holder->data = (char *)Memory::alloc_static((size_t)p_len + 1, "String::ascii()");
	if (!holder->data) {
		Memory::free_static(holder);
		return res;
	}
	holder->refcount = 1;
	holder->data[p_len] = 0;
	res.holder = holder;
	r_data = holder->data;
	return res;
}

void CharString::_unref() {
	if (--holder->refcount == 0) {
		Memory::free_static(holder->data);
		Memory::free_static(holder);
	}
	holder = nullptr;
}

const char *CharString::get_data() const {
	return holder ? holder->data : "";
}

int CharString::length() const {
	return holder ? (int)strlen(holder->data) : 0;
}

CharString::CharString(const CharString &p_from) :
		holder(p_from.holder) {
	if (holder)
		holder->refcount++;
}

CharString &CharString::operator=(const CharString &p_from) {
	if (p_from.holder != holder) {
		if (p_from.holder)
			p_from.holder->refcount++;
		if (holder)
			_unref();
		holder = p_from.holder;
	}
	return *this;
}

CharString &CharString::operator=(CharString &&p_from) noexcept {
	if (this != &p_from) {
		if (holder)
			_unref();
		holder = p_from.holder;
		p_from.holder = nullptr;
	}
	return *this;
}

// ---- String: storage ----

String::Shared *String::_alloc_block(int p_len) {
	Shared *block = (Shared *)Memory::alloc_static(block_size(p_len), "String::resize_shared()");
	if (!block)
		return nullptr;
	block->len = p_len;
	block->refcount = 1;
	block->chars()[p_len] = 0;
	return block;
}

void String::_unref() {
	if (--shared->refcount == 0)
		Memory::free_static(shared);
	shared = nullptr;
}

void String::resize_shared(int p_len) {
	if (shared) {
		ERR_FAIL_COND(shared->refcount!=1);
		if (p_len == shared->len)
			return;
	}
	if (!length_ok(p_len))
		return;
	if (p_len == 0) {
		if (shared)
			Memory::free_static(shared);
		shared = nullptr;
		return;
	}
	if (!shared) {
		shared = _alloc_block(p_len);
		return;
	}
	size_t bytes = block_size(p_len);
	if (bytes != block_size(shared->len)) {
		Shared *moved = (Shared *)Memory::realloc_static(shared, bytes);
		if (!moved) {
			// The heap kept the old block; the string becomes empty.
			Memory::free_static(shared);
			shared = nullptr;
			return;
		}
		shared = moved;
	}
	shared->len = p_len;
	shared->chars()[p_len] = 0;
}

CharType *String::_resize_private(Sint64 p_len) {
	if (!length_ok(p_len))
		return nullptr;
	if (shared && shared->refcount != 1) {
		Shared *old = shared;
		shared = p_len ? _alloc_block((int)p_len) : nullptr;
		if (shared)
			memcpy(shared->chars(), old->chars(), MIN(old->len, (int)p_len) * sizeof(CharType));
		old->refcount--;
	} else {
		resize_shared((int)p_len);
	}
	return shared ? shared->chars() : nullptr;
}

void String::_append(const CharType *p_chars, int p_len) {
	int old = length();
	CharType *chars = _resize_private((Sint64)old + p_len);
	if (chars)
		memcpy(chars + old, p_chars, p_len * sizeof(CharType));
}

CharType String::_bad_index() const {
	ERR_PRINT("p_idx <0 || p_idx>=shared->len");
	return 0;
}

CharType &String::_bad_index_writable() {
	static CharType dummy;
	dummy = 0;
	ERR_PRINT("p_idx <0 || p_idx>=shared->len");
	return dummy;
}

// ---- String: construction ----

void String::copy_from(const CharType *p_chars, int p_clip_to) {
	int len = 0;
	if (p_chars) {
		while (len != p_clip_to && p_chars[len])
			len++;
	}
	String res;
	if (len > 0)
		res._append(p_chars, len);
	*this = std::move(res);
}

bool String::parse_utf8(const char *p_utf8) {
	const Uint8 *bytes = (const Uint8 *)(p_utf8 ? p_utf8 : "");
	size_t byte_count = strlen((const char *)bytes);
	// Plain ASCII text is sized by its byte count and widened in one pass;
	// anything else is decoded twice, to count and then to fill.
	size_t ascii = ascii_prefix_length(bytes, byte_count);
	bool all_ascii = ascii == byte_count;
	Sint64 count = all_ascii ? Sint64(ascii) : decode_utf8(bytes, byte_count, ascii, nullptr);
	if (count < 0)
		return true;
	// A new block, not a resize: the text read replaces the old one whole
	// (empty when it is refused as too long or cannot be had).
	String res;
	if (count > 0 && length_ok(count))
		res.shared = _alloc_block(int(count));
	if (res.shared && all_ascii)
		widen_ascii(bytes, ascii, res.shared->chars());
	else if (res.shared)
		decode_utf8(bytes, byte_count, ascii, res.shared->chars());
	*this = std::move(res);
	return false;
}

String String::from_utf8(const char *p_utf8) {
	String res;
	res.parse_utf8(p_utf8);
	return res;
}

// ---- String: concatenation and editing ----

String String::operator+(const String &p_str) const {
	String res(*this);
	res += p_str;
	return res;
}

String String::operator+(CharType p_char) const {
	String res(*this);
	res += p_char;
	return res;
}

String operator+(const char *p_left, const String &p_right) {
	String res(p_left);
	res += p_right;
	return res;
}

String operator+(CharType p_left, const String &p_right) {
	String res(p_left);
	res += p_right;
	return res;
}

String &String::operator+=(const String &p_str) {
	if (!p_str.shared)
		return *this;
	if (!shared)
		return *this = p_str;
	const String keep(p_str); // holds the old block when p_str is this string
	_append(keep.c_str(), keep.length());
	return *this;
}

String &String::_append_char(CharType p_char) {
	int old = length();
	CharType *chars = _resize_private(old + 1);
	if (chars)
		chars[old] = p_char;
	return *this;
}

String &String::operator+=(const char *p_str) {
	if (!p_str || !*p_str)
		return *this;
	size_t add = strlen(p_str);
	int old = length();
	CharType *chars = _resize_private(old + (Sint64)MIN(add, (size_t)INT_MAX));
	if (chars) {
		for (size_t i = 0; i < add; i++)
			chars[old + i] = widen(p_str[i]);
	}
	return *this;
}

void String::insert(int p_pos, const String &p_string) {
	if (p_pos < 0 || p_string.empty())
		return;
	const String keep(p_string); // holds the old block when p_string is this string
	int old = length(), add = keep.length();
	p_pos = MIN(p_pos, old);
	CharType *chars = _resize_private((Sint64)old + add);
	if (!chars)
		return;
	memmove(chars + p_pos + add, chars + p_pos, (old - p_pos) * sizeof(CharType));
	memcpy(chars + p_pos, keep.c_str(), add * sizeof(CharType));
}

// The result is left(p_pos) followed by substr(p_pos + p_chars, len - p_pos
// - p_chars); with a negative count the two parts overlap and characters
// repeat.
void String::erase(int p_pos, int p_chars) {
	int len = length();
	int head = CLAMP(p_pos, 0, len);
	Sint64 from = (Sint64)p_pos + p_chars;
	int tail = (from >= 0 && from < len) ? len - (int)from : 0;
	if (tail == 0) {
		if (head < len)
			_resize_private(head);
		return;
	}
	if (from == head)
		return;
	if (from > head && shared->refcount == 1) {
		CharType *chars = shared->chars();
		memmove(chars + head, chars + from, tail * sizeof(CharType));
		resize_shared(head + tail);
		return;
	}
	String res;
	CharType *chars = res._resize_private((Sint64)head + tail);
	if (chars) {
		memcpy(chars, c_str(), head * sizeof(CharType));
		memcpy(chars + head, c_str() + from, tail * sizeof(CharType));
	}
	*this = std::move(res);
}

void String::replace(const String &p_key, const String &p_with) {
	const String key(p_key), with(p_with); // either may be this string
	int klen = key.length(), wlen = with.length(), len = length();
	int first = find(key);
	if (first < 0)
		return;
	if (wlen == klen) {
		CharType *chars = _resize_private(len);
		for (int at = first; chars && at >= 0; at = find(key, at + klen))
			memcpy(chars + at, with.c_str(), wlen * sizeof(CharType));
		return;
	}
	Sint64 count = 0;
	for (int at = first; at >= 0; at = find(key, at + klen))
		count++;
	Sint64 new_len = len + count * (wlen - klen);
	if (!length_ok(new_len))
		return;
	String res;
	CharType *out = res._resize_private(new_len);
	if (out) {
		const CharType *src = c_str();
		int done = 0;
		for (int at = first; at >= 0; at = find(key, at + klen)) {
			memcpy(out, src + done, (at - done) * sizeof(CharType));
			out += at - done;
			memcpy(out, with.c_str(), wlen * sizeof(CharType));
			out += wlen;
			done = at + klen;
		}
		memcpy(out, src + done, (len - done) * sizeof(CharType));
	}
	*this = std::move(res);
}

String String::strip_edges() const {
	const CharType *chars = c_str();
	int begin = 0, end = length();
	while (begin < end && chars[begin] <= 32)
		begin++;
	while (end > begin && chars[end - 1] <= 32)
		end--;
	return substr(begin, end - begin);
}

String String::to_upper() const {
	String res(*this);
	int len = length();
	const CharType *chars = c_str();
	for (int i = 0; i < len; i++) {
		if (upper(chars[i]) == chars[i])
			continue;
		// First letter to change: only now take a private copy.
		CharType *out = res._resize_private(len);
		for (; out && i < len; i++)
			out[i] = upper(out[i]);
		break;
	}
	return res;
}

// ---- String: extraction ----

String String::substr(int p_from, int p_chars) const {
	int len = length();
	if (p_from < 0 || p_from >= len || p_chars <= 0)
		return String();
	int count = MIN(p_chars, len - p_from);
	if (count == len)
		return *this;
	String res;
	res._append(c_str() + p_from, count);
	return res;
}

String String::left(int p_chars) const {
	return p_chars <= 0 ? String() : substr(0, p_chars);
}

String String::right(int p_pos) const {
	int len = length();
	if (p_pos < 0)
		return String();
	if (p_pos >= len)
		return *this;
	return substr(p_pos + 1, len - p_pos - 1);
}

int String::get_slice_count(const String &p_splitter) const {
	if (empty() || p_splitter.empty())
		return 0;
	int count = 1, step = p_splitter.length();
	for (int at = find(p_splitter); at >= 0; at = find(p_splitter, at + step))
		count++;
	return count;
}

String String::get_slice(const String &p_splitter, int p_slice) const {
	if (empty() || p_splitter.empty() || p_slice < 0)
		return String();
	int at = find(p_splitter);
	if (at < 0)
		return *this;
	int from = 0, step = p_splitter.length();
	for (int i = 0; i < p_slice; i++) {
		if (at < 0)
			return String();
		from = at + step;
		at = find(p_splitter, from);
	}
	return substr(from, (at < 0 ? length() : at) - from);
}

// ---- String: search and comparison ----

int String::find(const String &p_str, int p_from) const {
	int len = length(), klen = p_str.length();
	if (p_from < 0 || len == 0 || klen == 0 || p_from > len - klen)
		return -1;
	return search<false>(c_str(), len, p_str.c_str(), klen, p_from);
}

int String::findn(const String &p_str, int p_from) const {
	int len = length(), klen = p_str.length();
	if (p_from < 0 || len == 0 || klen == 0 || p_from > len - klen)
		return -1;
	return search<true>(c_str(), len, p_str.c_str(), klen, p_from);
}

int String::find_last(const String &p_str) const {
	int len = length(), klen = p_str.length();
	if (len == 0 || klen == 0)
		return -1;
	const CharType *chars = c_str();
	for (int at = len - klen; at >= 0; at--) {
		if (memcmp(chars + at, p_str.c_str(), klen * sizeof(CharType)) == 0)
			return at;
	}
	return -1;
}

bool String::operator==(const String &p_str) const {
	if (shared == p_str.shared)
		return true;
	int len = length();
	return len == p_str.length() && memcmp(c_str(), p_str.c_str(), len * sizeof(CharType)) == 0;
}

bool String::operator==(const char *p_str) const {
	return compare_terminated(c_str(), length(), p_str) == 0;
}

bool String::operator==(const CharType *p_str) const {
	return compare_terminated(c_str(), length(), p_str) == 0;
}

bool String::operator<(const String &p_str) const {
	return compare_units(c_str(), length(), p_str.c_str(), p_str.length(), same) < 0;
}

bool String::operator<(const char *p_str) const {
	return compare_terminated(c_str(), length(), p_str) < 0;
}

bool String::operator<(const CharType *p_str) const {
	return compare_terminated(c_str(), length(), p_str) < 0;
}

int String::compare_nocase(const String &p_str) const {
	return compare_units(c_str(), length(), p_str.c_str(), p_str.length(), upper);
}

// ---- String: conversion ----

String String::num(double p_num, int p_decimals) {
	bool negative = p_num < 0;
	double value = std::fabs(p_num);
	// The integer part is kept in 64 bits; NaN, infinities and larger values
	// are clamped rather than converted out of range.
	if (!(value < 18446744073709551616.0))
		value = std::isnan(value) ? 0.0 : 18446744073709549568.0;
	Uint64 integer = (Uint64)value;
	double fraction = value - (double)integer;

	int wanted = MIN(p_decimals, 6);
	int count = 0;
	Sint64 digits = 0;
	if (wanted > 0 || (p_decimals == -1 && fraction != 0)) {
		int limit = wanted > 0 ? wanted : 6;
		double product = fraction;
		while (true) {
			product *= 10;
			Sint64 whole = (Sint64)product;
			digits = digits * 10 + whole % 10;
			count++;
			if (count == limit || (p_decimals == -1 && product - whole < 1e-06))
				break;
		}
		// Rounds up only from 6 on; a carry out of all nines reaches the
		// integer part.
		if ((Sint64)(product * 10) % 10 > 5 && ++digits == POWERS_OF_TEN[count]) {
			digits = 0;
			integer++;
		}
	}
	char text[48];
	int pos = snprintf(text, sizeof(text), "%s%llu", negative ? "-" : "", (unsigned long long)integer);
	if (count)
		snprintf(text + pos, sizeof(text) - pos, ".%0*lld", count, (long long)digits);
	return String(text);
}

String String::hex_encode_int(int p_num) {
	// Read as unsigned 32 bits, so a negative value gives its two's
	// complement digits and the shifting ends.
	Uint32 value = (Uint32)p_num;
	char text[9];
	int pos = 8;
	text[pos] = 0;
	while (value) {
		text[--pos] = "0123456789abcdef"[value & 0xF];
		value >>= 4;
	}
	return String(text + pos);
}

// Digits before the first '.' build the value; a '-' met while it is still 0
// flips the sign; anything else is skipped. The value saturates at the 32-bit
// range instead of overflowing.
int String::to_int() const {
	const CharType *chars = c_str();
	int len = length(), sign = 1;
	Sint64 value = 0;
	for (int i = 0; i < len && chars[i] != '.'; i++) {
		if (is_digit(chars[i]))
			value = MIN(value * 10 + (chars[i] - '0'), (Sint64)1 << 31);
		else if (chars[i] == '-' && value == 0)
			sign = -sign;
	}
	return (int)CLAMP(value * sign, (Sint64)INT_MIN, (Sint64)INT_MAX);
}

// As to_int before the first '.', then every later digit adds its decimal
// place (non-digits, further dots included, are skipped). No exponent form.
double String::to_double() const {
	const CharType *chars = c_str();
	int len = length(), sign = 1, i = 0;
	double integer = 0;
	for (; i < len && chars[i] != '.'; i++) {
		if (is_digit(chars[i]))
			integer = integer * 10 + (chars[i] - '0');
		else if (chars[i] == '-' && integer == 0)
			sign = -sign;
	}
	// The fraction's digits gather as an integer, divided once at the end,
	// so short fractions come out exact; digits past 18 significant ones
	// are below double precision and are dropped.
	Uint64 fraction = 0;
	double scale = 1;
	for (i++; i < len; i++) {
		if (is_digit(chars[i]) && fraction < 100000000000000000ULL) {
			fraction = fraction * 10 + (chars[i] - '0');
			scale *= 10;
		}
	}
	return (integer + fraction / scale) * sign;
}

int String::ascii_text_length() const {
	const CharType *chars = c_str();
	int len = length();
	for (int i = 0; i < len; i++) {
		if (chars[i] == 0)
			return i;
		if (chars[i] >= 0x80)
			return -1;
	}
	return len;
}

CharString String::ascii(bool p_allow_extended) const {
	int len = length();
	if (len == 0)
		return CharString();
	char *out;
	CharString res = CharString::_alloc(len, out);
	CharType limit = p_allow_extended ? 255 : 127;
	const CharType *chars = c_str();
	for (int i = 0; out && i < len; i++)
		out[i] = chars[i] > limit ? '?' : (char)chars[i];
	return res;
}

CharString String::utf8() const {
	const CharType *chars = c_str();
	int len = length(), bytes = 0;
	for (int i = 0; i < len; i++) {
		if (is_surrogate_pair(chars, i, len)) {
			bytes += 4;
			i++;
		} else {
			bytes += chars[i] < 0x80 ? 1 : (chars[i] < 0x800 ? 2 : 3);
		}
	}
	if (bytes == 0)
		return CharString();
	char *out;
	CharString res = CharString::_alloc(bytes, out);
	for (int i = 0; out && i < len; i++) {
		CharType c = chars[i];
		if (is_surrogate_pair(chars, i, len)) {
			Uint32 value = 0x10000 + (((Uint32)(c & 0x3FF) << 10) | (chars[i + 1] & 0x3FF));
			*out++ = (char)(0xF0 | (value >> 18));
			*out++ = (char)(0x80 | ((value >> 12) & 0x3F));
			*out++ = (char)(0x80 | ((value >> 6) & 0x3F));
			*out++ = (char)(0x80 | (value & 0x3F));
			i++;
		} else if (c < 0x80) {
			*out++ = (char)c;
		} else if (c < 0x800) {
			*out++ = (char)(0xC0 | (c >> 6));
			*out++ = (char)(0x80 | (c & 0x3F));
		} else {
			*out++ = (char)(0xE0 | (c >> 12));
			*out++ = (char)(0x80 | ((c >> 6) & 0x3F));
			*out++ = (char)(0x80 | (c & 0x3F));
		}
	}
	return res;
}

Uint32 String::hash() const {
	return shared ? djb2(shared->chars()) : 0;
}

Uint32 String::hash(const char *p_text) {
	return djb2(p_text ? p_text : "");
}

// ---- String: paths ----

// One pass gives what stripping the edges, a leading "/", dropping one
// trailing "/" and collapsing each run of "/" would give in turn (so "x//"
// keeps a "/"); a path that is so already is returned sharing its text.
String String::simplify_path(String p_path) {
	const CharType *chars = p_path.c_str();
	int begin = 0, end = p_path.length();
	while (begin < end && chars[begin] <= 32)
		begin++;
	while (end > begin && chars[end - 1] <= 32)
		end--;
	if (begin == end)
		return String();
	bool lead = chars[begin] != '/';
	if (chars[end - 1] == '/')
		end--;
	// The first character stays: the one in front of it is a "/" only when
	// it is not one itself.
	auto collapsed = [&](int i) { return i > begin && chars[i] == '/' && chars[i - 1] == '/'; };
	int count = lead;
	for (int i = begin; i < end; i++)
		count += !collapsed(i);
	if (!lead && begin == 0 && end == p_path.length() && count == end)
		return p_path;
	String path;
	CharType *out = path._resize_private(count);
	if (out && lead)
		*out++ = '/';
	for (int i = begin; out && i < end; i++)
		if (!collapsed(i))
			*out++ = chars[i];
	return path;
}
