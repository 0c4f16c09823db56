#ifndef FILE_CREATE_SWAP_H
#define FILE_CREATE_SWAP_H

#include "os/file_access.h"

// Reaches FileAccess's registered create function, so a test can count or
// record the file objects engine code makes, or run it without any.
class FileCreateSwap : public FileAccess {
public:
	static CreateFunc swap(CreateFunc p_func) {
		CreateFunc old = create_func;
		create_func = p_func;
		return old;
	}
};

#endif
