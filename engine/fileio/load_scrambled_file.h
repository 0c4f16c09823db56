#ifndef LOAD_SCRAMBLED_FILE_H
#define LOAD_SCRAMBLED_FILE_H

#include "os/file_access.h"

// Reads the whole of p_file, a scrambled file open for reading with its own
// scramble flag clear, descrambles it and opens p_memory on the plain bytes,
// so the reader can then seek and read freely. p_file is left open for the
// caller to close. The result is p_memory's open result, or the error that
// kept the bytes from being loaded.
Error load_scrambled_file(FileAccess *p_file, FileAccessMemory *p_memory);

#endif
