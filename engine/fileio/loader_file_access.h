#ifndef LOADER_FILE_ACCESS_H
#define LOADER_FILE_ACCESS_H

#include "os/file_access.h"
#include "os/memory.h"

// The file a loader registry hands to its format loaders: the caller's when
// one is given, else one made through FileAccess::create (null, reported,
// when no platform class is registered) and freed when the lookup ends.
class LoaderFileAccess {
	FileAccess *file;
	bool created;

public:
	explicit LoaderFileAccess(FileAccess *p_file) :
			file(p_file ? p_file : FileAccess::create()), created(!p_file) {}
	~LoaderFileAccess() {
		if (created && file)
			memdelete(file);
	}
	LoaderFileAccess(const LoaderFileAccess &) = delete;
	LoaderFileAccess &operator=(const LoaderFileAccess &) = delete;

	FileAccess *get() const { return file; }
};

#endif
