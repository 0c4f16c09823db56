// Set-up and helpers shared by the fuzz targets.

#include "fuzz/fuzz_target.h"

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "types/iapi/iapi_persist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

void fuzz_setup() {
	if (MemoryPoolStatic::get_singleton())
		return;
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	// Engine objects (an object file's state) exist only with the
	// persistence manager; it lives until the process exits.
	memnew(IAPI_Persist);
}

DVector<Uint8> fuzz_array(const uint8_t *p_data, size_t p_size) {
	DVector<Uint8> array;
	array.resize(int(p_size));
	array.write_lock();
	if (p_size)
		memcpy(array.write(), p_data, p_size);
	array.unlock();
	return array;
}

namespace {

// The process's folder for target files: made on first use, removed with
// everything in it at exit.
class FuzzFolder {
	std::string path;

	static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		return ::remove(p_path);
	}

public:
	const std::string &get() {
		if (path.empty()) {
			char name[] = "/tmp/engine-fuzz-XXXXXX";
			if (mkdtemp(name))
				path = name;
		}
		return path;
	}
	~FuzzFolder() {
		if (!path.empty())
			nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
};

FuzzFolder folder;

} // namespace

std::string fuzz_file(const std::string &p_name, const uint8_t *p_data, size_t p_size) {
	std::string path = folder.get() + "/" + p_name;
	size_t slash = path.rfind('/');
	mkdir(path.substr(0, slash).c_str(), 0700);
	// A fresh file each time: rewriting a truncated one makes some file
	// systems flush it to disk on close.
	unlink(path.c_str());
	FILE *f = fopen(path.c_str(), "wb");
	if (f) {
		if (p_size)
			fwrite(p_data, 1, p_size, f);
		fclose(f);
	}
	return path;
}
