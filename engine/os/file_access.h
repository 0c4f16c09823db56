#ifndef FILE_ACCESS_H
#define FILE_ACCESS_H

#include "types/dvector.h"
#include "types/error_list.h"
#include "types/string/ustring.h"
#include "types/typedefs.h"

// Key of the engine's scrambled data files: byte p of such a file is stored
// XORed with FILE_SCRAMBLE_KEY[p % 15]. This is obfuscation only, it keeps
// casual eyes off shipped data and protects nothing: the key ships with the
// program in plain text. Every reader and writer of scrambled files uses this
// one constant.
inline constexpr char FILE_SCRAMBLE_KEY[] = "qmzvbkrtwpyxhjd";
inline constexpr int FILE_SCRAMBLE_KEY_LENGTH = 15;
static_assert(sizeof(FILE_SCRAMBLE_KEY) == FILE_SCRAMBLE_KEY_LENGTH + 1, "the scramble key has 15 letters");

// The engine's only way to read and write files. Engine code never names a
// platform class: it asks create() for an object and uses the operations
// below. The multi-byte reads and writes are built here on the one-byte ones,
// so every implementation shares the byte order rules: least significant
// byte first, most significant first with the endian swap flag set.
class FileAccess {
public:
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3
	};

	typedef FileAccess *(*CreateFunc)();

private:
	bool endian_swap = false;
	bool encrypt = false; // read scrambled: descramble every byte read

protected:
	static CreateFunc create_func;

public:
	virtual Error open(String p_path, int p_mode) = 0;
	virtual void close() = 0;
	virtual bool is_open() const = 0;

	// Position from the start of the file.
	virtual void seek(int p_position) = 0;
	// Position relative to the end: 0 for the end, negative to go back.
	virtual void seek_end(int p_position = 0) = 0;
	virtual int get_pos() = 0;
	virtual int get_len() = 0;
	// True only after a read that failed at the end, never after a read that
	// merely reached the last byte.
	virtual bool eof_reached() const = 0;

	virtual Uint8 get_8() = 0;
	virtual Uint16 get_16();
	virtual Uint32 get_32();
	virtual Uint64 get_64();
	// p_length bytes in order; it does not stop at the end of the file, so
	// bound reads by get_len() or test eof_reached() afterwards.
	virtual void get_buffer(Uint8 *p_dst, int p_length);

	// The result of the last operation that records one.
	virtual Error get_error() const = 0;

	virtual void store_8(Uint8 p_byte) = 0;
	virtual void store_16(Uint16 p_value);
	virtual void store_32(Uint32 p_value);
	virtual void store_64(Uint64 p_value);
	virtual void store_buffer(const Uint8 *p_src, int p_length);

	virtual bool file_exists(String p_name) = 0;

	// Hands what was written to the storage device, so it survives a power
	// loss. A file with no device behind it has nothing to do.
	virtual Error sync();

	virtual ~FileAccess();

	// A new object of the registered platform class, owned by the caller
	// (memdelete it); null, with a report, when none is registered.
	static FileAccess *create();

	void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
	bool get_endian_swap() const { return endian_swap; }
	// Set after create and before reading; open and close keep it.
	void set_encrypt(bool p_encrypt) { encrypt = p_encrypt; }
	bool get_encrypt() const { return encrypt; }

	// Byte p_byte at file position p_pos of a scrambled file, descrambled.
	// The mapping is its own inverse, so it scrambles as well. Positions are
	// never negative in the engine; a script's negative one still stays
	// inside the key.
	static Uint8 unencrypt(Uint8 p_byte, int p_pos) {
		return p_byte ^ Uint8(FILE_SCRAMBLE_KEY[Uint32(p_pos) % FILE_SCRAMBLE_KEY_LENGTH]);
	}
	// unencrypt of p_length bytes in place, the first one at file position
	// p_pos.
	static void unencrypt_buffer(Uint8 *p_bytes, int p_length, int p_pos);

	// The path as the engine's resource schemes resolve it ("res://",
	// "tex://", "script://", "db://"); every implementation that touches the
	// file system applies it to every path it is given. Without settings the
	// path is used as given.
	static String fix_path(String p_path);
};

// The bytes of a DVector served as a read-only file. A memory file is opened
// on an array, never by name; it shares the array (the caller's copy is not
// changed by reading) and keeps it read-locked while open. A read at or past
// the end gives 0 and puts the file in its end state (eof_reached, and
// get_error answering ERR_FILE_EOF) until the next seek or open, so a loop
// reading until eof_reached ends.
class FileAccessMemory : public FileAccess {
	DVector<Uint8> data;
	int length = 0;
	const Uint8 *bytes = nullptr; // the first byte while open; null when closed or empty
	bool is_opened = false;
	int pos = 0;
	bool at_end = false; // a read failed at the end since the last seek or open

public:
	Error open(String p_path, int p_mode) override;
	void close() override;
	bool is_open() const override;
	void seek(int p_position) override;
	// Moves to the end whatever the argument.
	void seek_end(int p_position = 0) override;
	int get_pos() override;
	// Still the last array's size after close.
	int get_len() override;
	bool eof_reached() const override;
	// 0 outside the array; at or past the end also the end state.
	Uint8 get_8() override;
	Error get_error() const override;
	void store_8(Uint8 p_byte) override;
	bool file_exists(String p_name) override;

	~FileAccessMemory() override;

	// Only READ is accepted; an open array is closed first (through the
	// virtual close, so an override that keeps it open refuses the open).
	virtual Error open(DVector<Uint8> p_array, int p_mode);

	// A memory file is never what create() makes: this only reports.
	static void set_as_default();
};

#endif
