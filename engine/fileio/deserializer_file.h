#ifndef DESERIALIZER_FILE_H
#define DESERIALIZER_FILE_H

#include "fileio/deserializer.h"
#include "os/file_access.h"
#include "types/script_borrowing.h"
#include "types/dvector.h"

// Reads the byte format from the current position of an open file, as
// Serializer_File writes it. The FileAccess is borrowed: the caller opens it
// first and closes it afterwards. Integers follow the file's endian swap
// flag; floats and doubles are always least significant byte first. Reads
// past the end give what the file gives there, and the first one is
// reported and fails the stream; a string longer than the rest of the file
// is refused before anything is allocated for it.
class Deserializer_File : public Deserializer {
	ScriptBorrowed<FileAccess> file; // lent while held; null once the file is gone
	DVector<Uint8> scratch; // string bytes, grown on demand and kept

	// Room for p_len bytes and a terminator in scratch.
	bool reserve_scratch(Uint32 p_len);
	// After a read: the first one that ran past the end of the file is
	// reported and fails the stream.
	void check_end();
	template <class T>
	T checked(T p_value) {
		check_end();
		return p_value;
	}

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
	// One get_float per element, through this object's own operation.
	void get_float_array(float *p_data, int p_count) override;
	double get_double() override;
	// One get_double per element, through this object's own operation.
	void get_double_array(double *p_data, int p_count) override;
	// The count through this object's own get_uint32, then the bytes,
	// decoded from UTF-8 up to the first zero byte.
	String get_string() override;
	void get_variant(Variant &r_value) override;

	// File length minus position.
	int get_bytes_left() override;

	explicit Deserializer_File(FileAccess *p_file) { file.set(p_file); }
};

#endif
