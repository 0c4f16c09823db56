#include "os/dir_access.h"

#include "os/file_access.h"
#include "types/error_macros.h"
#include "types/mem_owner.h"

DirAccess::CreateFunc DirAccess::create_func = nullptr;

DirAccess *DirAccess::create() {
	ERR_FAIL_COND_V(!create_func, 0);
	return create_func();
}

Error DirAccess::copy(String p_from, String p_to) {
	ERR_FAIL_COND_V(is_same_file(p_from, p_to), ERR_INVALID_PARAMETER);

	MemOwner<FileAccess> fsrc(FileAccess::create());
	ERR_FAIL_COND_V(!fsrc, ERR_UNCONFIGURED);
	Error err = fsrc->open(p_from, FileAccess::READ);
	ERR_FAIL_COND_V(err, err);

	MemOwner<FileAccess> fdst(FileAccess::create());
	ERR_FAIL_COND_V(!fdst, ERR_UNCONFIGURED);
	err = fdst->open(p_to, FileAccess::WRITE);
	if (err)
		fsrc->close();
	ERR_FAIL_COND_V(err, err);

	fsrc->seek_end(0);
	int size = fsrc->get_pos();
	fsrc->seek(0);

	// In blocks: a platform file moves each one in a single call. Each block
	// goes only when both files still report no error.
	enum {
		COPY_BLOCK = 16384
	};
	Uint8 block[COPY_BLOCK];
	Error result = OK;
	for (int done = 0; done < size && result == OK; done += COPY_BLOCK) {
		int piece = MIN(size - done, int(COPY_BLOCK));
		fsrc->get_buffer(block, piece);
		result = fsrc->get_error();
		if (result == OK)
			fdst->store_buffer(block, piece);
		if (result == OK)
			result = fdst->get_error();
	}

	fsrc->close();
	// The last buffered bytes reach the target only now.
	fdst->close();
	if (result == OK)
		result = fdst->get_error();
	return result;
}

bool DirAccess::is_same_file(String p_a, String p_b) {
	return p_a == p_b;
}

Error DirAccess::sync_dir(String p_dir) {
	return OK;
}

DirAccess::~DirAccess() {
}
