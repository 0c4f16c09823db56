/*
 * Computes MD5 digests of memory, byte arrays and files, and converts a Digest to and from 32 hex
 * digits. The data goes through a fresh Context: update runs transform on each full 64-byte block
 * and keeps the remainder in block, so a message may arrive in pieces of any size. The count in
 * bits gives both the message length and how much of block is filled. finish pads by calling
 * update, which changes the state, so a Context serves one message only.
 */
#include "fileio/md5sum.h"
#include "types/string/hex_digit.h"

#include <cstring>

#include "os/file_access.h"
#include "os/memory.h"
#include "types/mem_owner.h"

const MD5Checksum::Digest MD5Checksum::Digest::ZERO = {};

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

// Files are fed to MD5 in reads of this size.
const int FILE_READ_SIZE = 256;

// p_bits must lie in 1 to 31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline Uint32 rotate_left(Uint32 p_value, int p_bits) {
	return (p_value << p_bits) | (p_value >> (32 - p_bits));
}

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 01 02 00 00
// gives 0x0201, which is 513.
inline Uint32 read_le32(const Uint8 *p_bytes) {
	return Uint32(p_bytes[0]) | (Uint32(p_bytes[1]) << 8) | (Uint32(p_bytes[2]) << 16) | (Uint32(p_bytes[3]) << 24);
}

inline void write_le32(Uint8 *p_bytes, Uint32 p_value) {
	for (int i = 0; i < 4; i++)
		p_bytes[i] = Uint8(p_value >> (8 * i));
}

// A bad digit is reported and counts as 0.
Uint8 parse_hex_digit(CharType p_char) {
	int value = hex_digit_value(p_char);
	if (value < 0) {
		ERR_PRINT("Invalid character");
		return 0;
	}
	return Uint8(value);
}

} // namespace

// The four rounds of RFC 1321: each step adds a round function of three
// state words, a message word and a sine-derived constant, then rotates.
#define MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Only a changes in a step. The calls rotate the names in the order a, d, c, b, so each result
// feeds the next step without moving any words. The two statements are not wrapped, so a step
// cannot be the body of an unbraced if.
#define MD5_STEP(f, a, b, c, d, x, s, t)        \
	(a) += f((b), (c), (d)) + (x) + Uint32(t); \
	(a) = rotate_left((a), (s)) + (b);

void MD5Checksum::Context::transform(const Uint8 *p_block) {
	Uint32 x[16];
	for (int i = 0; i < 16; i++)
		x[i] = read_le32(p_block + 4 * i);
	// The steps work on copies because their result is added to the old state at the end, which
	// chains each block to those before it.
	Uint32 a = state[0], b = state[1], c = state[2], d = state[3];

	// The message index advances by 1, 5, 3 and 7 modulo 16 in the four rounds, so each round uses
	// all sixteen words once.
	MD5_STEP(MD5_F, a, b, c, d, x[0], 7, 0xd76aa478)
	MD5_STEP(MD5_F, d, a, b, c, x[1], 12, 0xe8c7b756)
	MD5_STEP(MD5_F, c, d, a, b, x[2], 17, 0x242070db)
	MD5_STEP(MD5_F, b, c, d, a, x[3], 22, 0xc1bdceee)
	MD5_STEP(MD5_F, a, b, c, d, x[4], 7, 0xf57c0faf)
	MD5_STEP(MD5_F, d, a, b, c, x[5], 12, 0x4787c62a)
	MD5_STEP(MD5_F, c, d, a, b, x[6], 17, 0xa8304613)
	MD5_STEP(MD5_F, b, c, d, a, x[7], 22, 0xfd469501)
	MD5_STEP(MD5_F, a, b, c, d, x[8], 7, 0x698098d8)
	MD5_STEP(MD5_F, d, a, b, c, x[9], 12, 0x8b44f7af)
	MD5_STEP(MD5_F, c, d, a, b, x[10], 17, 0xffff5bb1)
	MD5_STEP(MD5_F, b, c, d, a, x[11], 22, 0x895cd7be)
	MD5_STEP(MD5_F, a, b, c, d, x[12], 7, 0x6b901122)
	MD5_STEP(MD5_F, d, a, b, c, x[13], 12, 0xfd987193)
	MD5_STEP(MD5_F, c, d, a, b, x[14], 17, 0xa679438e)
	MD5_STEP(MD5_F, b, c, d, a, x[15], 22, 0x49b40821)

	MD5_STEP(MD5_G, a, b, c, d, x[1], 5, 0xf61e2562)
	MD5_STEP(MD5_G, d, a, b, c, x[6], 9, 0xc040b340)
	MD5_STEP(MD5_G, c, d, a, b, x[11], 14, 0x265e5a51)
	MD5_STEP(MD5_G, b, c, d, a, x[0], 20, 0xe9b6c7aa)
	MD5_STEP(MD5_G, a, b, c, d, x[5], 5, 0xd62f105d)
	MD5_STEP(MD5_G, d, a, b, c, x[10], 9, 0x02441453)
	MD5_STEP(MD5_G, c, d, a, b, x[15], 14, 0xd8a1e681)
	MD5_STEP(MD5_G, b, c, d, a, x[4], 20, 0xe7d3fbc8)
	MD5_STEP(MD5_G, a, b, c, d, x[9], 5, 0x21e1cde6)
	MD5_STEP(MD5_G, d, a, b, c, x[14], 9, 0xc33707d6)
	MD5_STEP(MD5_G, c, d, a, b, x[3], 14, 0xf4d50d87)
	MD5_STEP(MD5_G, b, c, d, a, x[8], 20, 0x455a14ed)
	MD5_STEP(MD5_G, a, b, c, d, x[13], 5, 0xa9e3e905)
	MD5_STEP(MD5_G, d, a, b, c, x[2], 9, 0xfcefa3f8)
	MD5_STEP(MD5_G, c, d, a, b, x[7], 14, 0x676f02d9)
	MD5_STEP(MD5_G, b, c, d, a, x[12], 20, 0x8d2a4c8a)

	MD5_STEP(MD5_H, a, b, c, d, x[5], 4, 0xfffa3942)
	MD5_STEP(MD5_H, d, a, b, c, x[8], 11, 0x8771f681)
	MD5_STEP(MD5_H, c, d, a, b, x[11], 16, 0x6d9d6122)
	MD5_STEP(MD5_H, b, c, d, a, x[14], 23, 0xfde5380c)
	MD5_STEP(MD5_H, a, b, c, d, x[1], 4, 0xa4beea44)
	MD5_STEP(MD5_H, d, a, b, c, x[4], 11, 0x4bdecfa9)
	MD5_STEP(MD5_H, c, d, a, b, x[7], 16, 0xf6bb4b60)
	MD5_STEP(MD5_H, b, c, d, a, x[10], 23, 0xbebfbc70)
	MD5_STEP(MD5_H, a, b, c, d, x[13], 4, 0x289b7ec6)
	MD5_STEP(MD5_H, d, a, b, c, x[0], 11, 0xeaa127fa)
	MD5_STEP(MD5_H, c, d, a, b, x[3], 16, 0xd4ef3085)
	MD5_STEP(MD5_H, b, c, d, a, x[6], 23, 0x04881d05)
	MD5_STEP(MD5_H, a, b, c, d, x[9], 4, 0xd9d4d039)
	MD5_STEP(MD5_H, d, a, b, c, x[12], 11, 0xe6db99e5)
	MD5_STEP(MD5_H, c, d, a, b, x[15], 16, 0x1fa27cf8)
	MD5_STEP(MD5_H, b, c, d, a, x[2], 23, 0xc4ac5665)

	MD5_STEP(MD5_I, a, b, c, d, x[0], 6, 0xf4292244)
	MD5_STEP(MD5_I, d, a, b, c, x[7], 10, 0x432aff97)
	MD5_STEP(MD5_I, c, d, a, b, x[14], 15, 0xab9423a7)
	MD5_STEP(MD5_I, b, c, d, a, x[5], 21, 0xfc93a039)
	MD5_STEP(MD5_I, a, b, c, d, x[12], 6, 0x655b59c3)
	MD5_STEP(MD5_I, d, a, b, c, x[3], 10, 0x8f0ccc92)
	MD5_STEP(MD5_I, c, d, a, b, x[10], 15, 0xffeff47d)
	MD5_STEP(MD5_I, b, c, d, a, x[1], 21, 0x85845dd1)
	MD5_STEP(MD5_I, a, b, c, d, x[8], 6, 0x6fa87e4f)
	MD5_STEP(MD5_I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
	MD5_STEP(MD5_I, c, d, a, b, x[6], 15, 0xa3014314)
	MD5_STEP(MD5_I, b, c, d, a, x[13], 21, 0x4e0811a1)
	MD5_STEP(MD5_I, a, b, c, d, x[4], 6, 0xf7537e82)
	MD5_STEP(MD5_I, d, a, b, c, x[11], 10, 0xbd3af235)
	MD5_STEP(MD5_I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
	MD5_STEP(MD5_I, b, c, d, a, x[9], 21, 0xeb86d391)

	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_G
#undef MD5_F

void MD5Checksum::Context::update(const Uint8 *p_data, int p_len) {
	if (p_len <= 0)
		return;
	// The bytes waiting in block, worked out before the count grows: after 70 bytes bits[0] is
	// 560, 560 >> 3 is 70, and 70 & 63 is 6.
	int used = int((bits[0] >> 3) & 63);
	Uint32 added = Uint32(p_len) << 3;
	bits[0] += added;
	// The unsigned sum wraps, so a result below what was added means a carry.
	if (bits[0] < added)
		bits[1]++;
	// These are the bits that the shift by 3 dropped from added: a p_len of 2^29 makes added 0 and
	// puts 1 here.
	bits[1] += Uint32(p_len) >> 29;

	if (used) {
		int room = 64 - used;
		// With 6 bytes waiting, room is 58: 10 more are only stored, while 58 or more complete the
		// block and transform it.
		if (p_len < room) {
			memcpy(block + used, p_data, p_len);
			return;
		}
		memcpy(block + used, p_data, room);
		transform(block);
		p_data += room;
		p_len -= room;
	}
	for (; p_len >= 64; p_data += 64, p_len -= 64)
		transform(p_data);
	memcpy(block, p_data, p_len);
}

MD5Checksum::Digest MD5Checksum::Context::finish() {
	// The length is saved before padding, because update counts the padding too and MD5 stores the
	// length of the message alone.
	Uint8 length[8];
	write_le32(length, bits[0]);
	write_le32(length + 4, bits[1]);

	// 0x80, then zeros up to 56 bytes modulo 64, then the length.
	static const Uint8 padding[64] = { 0x80 };
	int used = int((bits[0] >> 3) & 63);
	// With 3 bytes used, 53 bring the block to 56. With 60 used the length no longer fits, so 120
	// - 60 = 60 bytes run into the next block. The 8 length bytes then complete a block, and
	// update transforms it.
	update(padding, used < 56 ? 56 - used : 120 - used);
	update(length, 8);

	Digest out;
	for (int i = 0; i < 4; i++)
		write_le32(out.digest + 4 * i, state[i]);
	return out;
}

void MD5Checksum::Digest::clear() {
	memset(digest, 0, sizeof(digest));
}

bool MD5Checksum::Digest::is_zero() const {
	return *this == ZERO;
}

bool MD5Checksum::Digest::operator==(const Digest &p_other) const {
	return memcmp(digest, p_other.digest, sizeof(digest)) == 0;
}

String MD5Checksum::Digest::as_string() const {
	String out;
	for (Uint8 byte : digest) {
		out += CharType(HEX_DIGITS[byte >> 4]);
		out += CharType(HEX_DIGITS[byte & 15]);
	}
	return out;
}

void MD5Checksum::Digest::from_string(String p_str) {
	// Cleared first, so a text of the wrong length leaves an all-zero digest.
	clear();
	if (p_str.length() != 32) {
		// String counts characters with length(); the report keeps the
		// engine's established wording of this check.
		ERR_PRINT("Condition ' p_str.size() != 32 ' failed.");
		return;
	}
	for (int i = 0; i < 16; i++)
		digest[i] = Uint8((parse_hex_digit(p_str[2 * i]) << 4) | parse_hex_digit(p_str[2 * i + 1]));
}

MD5Checksum::Digest MD5Checksum::compute(const Uint8 *p_data, int p_len) {
	Context context;
	context.update(p_data, p_len);
	return context.finish();
}

MD5Checksum::Digest MD5Checksum::compute(const DVector<Uint8> &p_data) {
	p_data.read_lock();
	Digest out = compute(p_data.read(), p_data.size());
	p_data.unlock();
	return out;
}

MD5Checksum::Digest MD5Checksum::compute(String p_path) {
	Digest ret;
	MemOwner<FileAccess> f(FileAccess::create());
	ERR_FAIL_COND_V(!f, ret);
	Error err = f->open(p_path, FileAccess::READ);
	ERR_FAIL_COND_V(err != OK, ret);

	Context context;
	Uint8 buffer[FILE_READ_SIZE];
	int len = f->get_len();
	// A file of 600 bytes is read as 256, 256 and 88. An empty file skips the loop and gives the
	// digest of an empty message.
	for (int done = 0; done < len;) {
		int chunk = MIN(FILE_READ_SIZE, len - done);
		f->get_buffer(buffer, chunk);
		context.update(buffer, chunk);
		done += chunk;
	}
	ret = context.finish();
	f->close();
	return ret;
}
