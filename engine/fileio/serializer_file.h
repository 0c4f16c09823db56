#ifndef SERIALIZER_FILE_H
#define SERIALIZER_FILE_H

#include "fileio/serializer.h"
#include "os/file_access.h"
#include "types/script_borrowing.h"

// Writes the byte format at the current position of an open file. The
// FileAccess is borrowed: the caller opens it first and closes and frees it
// afterwards. Integers go through the file's own 16-, 32- and 64-bit stores,
// so they follow its endian swap flag; floats and doubles are always least
// significant byte first. A string is its UTF-8 byte count, then the bytes,
// with no terminator. Write errors are the file's to tell.
class Serializer_File : public Serializer {
	ScriptBorrowed<FileAccess> file; // lent while held; null once the file is gone

public:
	void add_int8(Sint8 p_value) override;
	void add_uint8(Uint8 p_value) override;
	void add_uint8_array(const Uint8 *p_data, int p_count) override;
	void add_int16(Sint16 p_value) override;
	void add_uint16(Uint16 p_value) override;
	void add_uint16_array(const Uint16 *p_data, int p_count) override;
	void add_int32(Sint32 p_value) override;
	void add_uint32(Uint32 p_value) override;
	void add_uint32_array(const Uint32 *p_data, int p_count) override;
	void add_int64(Sint64 p_value) override;
	void add_uint64(Uint64 p_value) override;
	void add_uint64_array(const Uint64 *p_data, int p_count) override;
	void add_float(float p_value) override;
	// One add_float per element, through this object's own operation.
	void add_float_array(const float *p_data, int p_count) override;
	void add_double(double p_value) override;
	// One add_double per element, through this object's own operation.
	void add_double_array(const double *p_data, int p_count) override;
	void add_string(const String &p_string) override;
	void add_variant(const Variant &p_variant) override;

	explicit Serializer_File(FileAccess *p_file) { file.set(p_file); }
};

#endif
