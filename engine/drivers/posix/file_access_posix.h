#ifndef FILE_ACCESS_POSIX_H
#define FILE_ACCESS_POSIX_H

#include <cstdio>

#include "os/file_access.h"

// FileAccess on buffered C streams. Paths are UTF-8 with "/" or "\" as
// separators; a directory is never opened as a file. With the scramble flag
// set, every byte read is descrambled by its position in the file, however
// the position was reached. Writes are never scrambled; a failed write
// (also one that fails when buffered bytes are written out at a seek or at
// close) is recorded as ERR_FILE_CANT_WRITE.
class FileAccessPosix : public FileAccess {
	FILE *f = nullptr;
	int flags = 0; // mode of the last successful open
	Error last_error = OK;
	// The stream's position while it is known, else -1. Asking the stream
	// costs a system call, and a scrambled read needs the position of every
	// byte.
	int known_pos = -1;

	static FileAccess *create_posix();

	// After a failed read, seek or position query: records the end of the
	// file when the stream has reached it, and nothing else.
	void check_errors();
	// After a failed seek: the stream may have failed to write out what it
	// held for writing.
	void check_seek_errors();
	// Puts p_length bytes one by one into the stream's buffer: what store_8
	// does for each, in one call, so a multi-byte value costs one virtual
	// call instead of one per byte.
	void put_bytes(const Uint8 *p_bytes, int p_length);
	// The p_size low bytes of p_value in the file's byte order.
	void put_value(Uint64 p_value, int p_size);
	// False for a class derived from this one: its store_8 may do more than
	// put the byte, so the multi-byte stores go through it byte by byte.
	bool stores_its_own_bytes() const;

public:
	Error open(String p_path, int p_mode) override;
	void close() override;
	bool is_open() const override;
	void seek(int p_position) override;
	void seek_end(int p_position = 0) override;
	int get_pos() override;
	int get_len() override;
	bool eof_reached() const override;
	Uint8 get_8() override;
	// The same bytes as get_8 called p_length times, read in one go.
	void get_buffer(Uint8 *p_dst, int p_length) override;
	Error get_error() const override;
	void store_8(Uint8 p_byte) override;
	// The same bytes, positions and errors as the base class's forms, which
	// call store_8 once per byte, in one call.
	void store_16(Uint16 p_value) override;
	void store_32(Uint32 p_value) override;
	void store_64(Uint64 p_value) override;
	// The same bytes as store_8 called p_length times, written in one go.
	void store_buffer(const Uint8 *p_src, int p_length) override;
	bool file_exists(String p_name) override;
	// Writes out the stream's buffer and waits for the device; a failure is
	// recorded like a failed write.
	Error sync() override;

	~FileAccessPosix() override;

	// The path handed to the system: resource schemes resolved, "\" turned
	// into "/".
	static String native_path(String p_path);

	// Registers FileAccessPosix as what FileAccess::create makes.
	static void set_as_default();
};

#endif
