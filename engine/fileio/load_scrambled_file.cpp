/*
 * Reads a whole file into one byte array, undoes its scrambling in place and opens a memory file
 * on that array.
 */
#include "fileio/load_scrambled_file.h"

#include "types/error_macros.h"

Error load_scrambled_file(FileAccess *p_file, FileAccessMemory *p_memory) {
	ERR_FAIL_COND_V(!p_file || !p_memory, ERR_INVALID_PARAMETER);

	int len = p_file->get_len();
	DVector<Uint8> data;
	Error err = data.resize(len);
	ERR_FAIL_COND_V(err, err);

	data.write_lock();
	Uint8 *bytes = data.write();
	if (bytes) {
		// Reading exactly the file's length never reaches its end state.
		p_file->get_buffer(bytes, len);
		FileAccess::unencrypt_buffer(bytes, len, 0);
	}
	// Unlocked first, as the array is handed on next.
	data.unlock();
	return p_memory->open(data, FileAccess::READ);
}
