#ifndef FILE_HELPERS_H
#define FILE_HELPERS_H

#include "types/dvector.h"
#include "types/error_list.h"
#include "types/string/ustring.h"

// Whole-file reads and writes. Each call makes its own FileAccess, so paths
// take the resource schemes and are relative to the process's working
// directory; bytes are read and written as stored (never descrambled).
class FileHelpers {
public:
	// One character per byte (no UTF-8 decoding; a zero byte adds nothing);
	// an empty String when the file cannot be read.
	static String read_file_to_string(String p_path);
	// The text's UTF-8 bytes, no terminator, no byte-order mark.
	static Error write_string_to_file(String p_path, String p_string);
	// r_buffer is left as it was when the file cannot be opened.
	static Error read_file_to_buffer(String p_path, DVector<Uint8> &r_buffer);
	static Error write_buffer_to_file(String p_path, const DVector<Uint8> &p_buffer);
};

#endif
