/*
 * Implements the platform-independent part of file access and a read-only file over an in-memory
 * array. Wider reads and writes are split in half level by level until they reach the one-byte
 * operations a concrete class supplies, so the swap flag is applied at each level. The memory file
 * holds a read lock on its array from open to close, and its reads go through the raw pointer
 * obtained under that lock.
 */
#include "os/file_access.h"

#include "types/error_macros.h"
#include "types/iapi/global_vars.h"

FileAccess::CreateFunc FileAccess::create_func = nullptr;

FileAccess *FileAccess::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

String FileAccess::fix_path(String p_path) {
	GlobalVars *settings = GlobalVars::get_singleton();
	return settings ? settings->translate_path(p_path) : p_path;
}

// Each half is read with the same rule, so the whole value comes out
// little-endian, or big-endian with the swap flag.
Uint16 FileAccess::get_16() {
	Uint16 a = get_8();
	Uint16 b = get_8();
	if (endian_swap)
		SWAP(a, b);
	return Uint16((b << 8) | a);
}

Uint32 FileAccess::get_32() {
	// With the swap flag, bytes 12 34 56 78 (hex) give halves 0x1234 and 0x5678; exchanging them
	// yields 0x12345678. Without it the halves are 0x3412 and 0x7856, giving 0x78563412.
	Uint32 a = get_16();
	Uint32 b = get_16();
	if (endian_swap)
		SWAP(a, b);
	return (b << 16) | a;
}

Uint64 FileAccess::get_64() {
	Uint64 a = get_32();
	Uint64 b = get_32();
	if (endian_swap)
		SWAP(a, b);
	return (b << 32) | a;
}

void FileAccess::unencrypt_buffer(Uint8 *p_bytes, int p_length, int p_pos) {
	// The key laid out from p_pos's letter over a whole number of key
	// lengths; the fixed-size inner loop lets the compiler XOR many bytes at
	// a time.
	enum {
		STREAM = FILE_SCRAMBLE_KEY_LENGTH * 8
	};
	// 120 bytes, eight key lengths, so the key is at the same letter again after each full block
	// and one stream serves them all.
	Uint8 stream[STREAM];
	for (int i = 0; i < STREAM; i++)
		stream[i] = Uint8(FILE_SCRAMBLE_KEY[(Uint32(p_pos) + i) % FILE_SCRAMBLE_KEY_LENGTH]);
	int done = 0;
	for (; done + STREAM <= p_length; done += STREAM) {
		for (int i = 0; i < STREAM; i++)
			p_bytes[done + i] ^= stream[i];
	}
	// The tail is shorter than STREAM and starts on a block boundary, so it uses the stream from
	// its beginning.
	for (int i = 0; done + i < p_length; i++)
		p_bytes[done + i] ^= stream[i];
}

void FileAccess::get_buffer(Uint8 *p_dst, int p_length) {
	for (int i = 0; i < p_length; i++)
		p_dst[i] = get_8();
}

void FileAccess::store_16(Uint16 p_value) {
	Uint8 a = Uint8(p_value & 0xFF);
	Uint8 b = Uint8(p_value >> 8);
	if (endian_swap)
		SWAP(a, b);
	store_8(a);
	store_8(b);
}

void FileAccess::store_32(Uint32 p_value) {
	Uint16 a = Uint16(p_value & 0xFFFF);
	Uint16 b = Uint16(p_value >> 16);
	if (endian_swap)
		SWAP(a, b);
	store_16(a);
	store_16(b);
}

void FileAccess::store_64(Uint64 p_value) {
	Uint32 a = Uint32(p_value & 0xFFFFFFFF);
	Uint32 b = Uint32(p_value >> 32);
	if (endian_swap)
		SWAP(a, b);
	store_32(a);
	store_32(b);
}

void FileAccess::store_buffer(const Uint8 *p_src, int p_length) {
	for (int i = 0; i < p_length; i++)
		store_8(p_src[i]);
}

Error FileAccess::sync() {
	return OK;
}

FileAccess::~FileAccess() {
}

// ---- FileAccessMemory ----

Error FileAccessMemory::open(String p_path, int p_mode) {
	return ERR_UNAVAILABLE;
}

Error FileAccessMemory::open(DVector<Uint8> p_array, int p_mode) {
	if (p_mode != READ)
		return ERR_FILE_CANT_OPEN;
	close();
	if (is_open())
		return ERR_FILE_CANT_OPEN;
	data = p_array;
	length = data.size();
	// The lock is taken on the member, not the parameter, because close unlocks the member.
	data.read_lock();
	bytes = data.read();
	is_opened = true;
	pos = 0;
	at_end = false;
	return OK;
}

void FileAccessMemory::close() {
	if (!is_opened)
		return;
	data.unlock();
	data = DVector<Uint8>();
	bytes = nullptr;
	is_opened = false;
}

bool FileAccessMemory::is_open() const {
	return is_opened;
}

void FileAccessMemory::seek(int p_position) {
	pos = p_position;
	at_end = false;
}

void FileAccessMemory::seek_end(int p_position) {
	pos = length;
	at_end = false;
}

int FileAccessMemory::get_pos() {
	return pos;
}

int FileAccessMemory::get_len() {
	return length;
}

bool FileAccessMemory::eof_reached() const {
	return at_end;
}

// With length 3, three reads return the bytes and leave pos at 3; the fourth sets at_end and
// returns 0. A negative position returns 0 without moving or setting at_end.
Uint8 FileAccessMemory::get_8() {
	if (pos >= length)
		at_end = true;
	// Closed, or seeked anywhere outside the array: nothing to read there.
	if (!bytes || pos < 0 || pos >= length)
		return 0;
	return bytes[pos++];
}

Error FileAccessMemory::get_error() const {
	return at_end ? ERR_FILE_EOF : OK;
}

void FileAccessMemory::store_8(Uint8 p_byte) {
	ERR_FAIL();
}

bool FileAccessMemory::file_exists(String p_name) {
	return false;
}

void FileAccessMemory::set_as_default() {
	ERR_FAIL();
}

FileAccessMemory::~FileAccessMemory() {
	// Releases the read lock while data still exists; members are destroyed after this body.
	close();
}
