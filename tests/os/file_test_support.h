#ifndef FILE_TEST_SUPPORT_H
#define FILE_TEST_SUPPORT_H

#include "engine_test.h"

#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "types/dvector.h"
#include "types/string/ustring.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

typedef std::vector<Uint8> Bytes;

// The bytes as an engine byte array, e.g. for FileAccessMemory.
inline DVector<Uint8> array_of(const Bytes &p_bytes) {
	DVector<Uint8> array;
	array.resize(int(p_bytes.size()));
	for (size_t i = 0; i < p_bytes.size(); i++)
		array.set(int(i), p_bytes[i]);
	return array;
}

// An engine byte array's bytes.
inline Bytes to_bytes(const DVector<Uint8> &p_array) {
	Bytes out(p_array.size());
	for (int i = 0; i < p_array.size(); i++)
		out[i] = p_array.get(i);
	return out;
}

inline std::string str(const String &p_text) {
	return p_text.utf8().get_data();
}

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
	std::string path;

	static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		return ::remove(p_path);
	}

public:
	TempDir() {
		const char *base = getenv("TMPDIR");
		std::string pattern = std::string(base && *base ? base : "/tmp") + "/engine_files_XXXXXX";
		std::vector<char> buf(pattern.begin(), pattern.end());
		buf.push_back(0);
		if (mkdtemp(buf.data()))
			path = buf.data();
		// The engine's current directories are absolute and physical.
		char *real = realpath(path.c_str(), nullptr);
		if (real) {
			path = real;
			free(real);
		}
	}
	~TempDir() {
		if (!path.empty())
			nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &get() const { return path; }
	std::string operator/(const std::string &p_name) const { return path + "/" + p_name; }
};

// Plain C file calls, independent of the engine code under test.
inline void write_bytes(const std::string &p_path, const Bytes &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	ASSERT_TRUE(f) << p_path;
	if (!p_bytes.empty())
		fwrite(p_bytes.data(), 1, p_bytes.size(), f);
	fclose(f);
}

inline void write_text(const std::string &p_path, const std::string &p_text) {
	write_bytes(p_path, Bytes(p_text.begin(), p_text.end()));
}

inline Bytes read_bytes(const std::string &p_path) {
	Bytes out;
	FILE *f = fopen(p_path.c_str(), "rb");
	if (!f)
		return out;
	int c;
	while ((c = fgetc(f)) != EOF)
		out.push_back(Uint8(c));
	fclose(f);
	return out;
}

inline bool path_exists(const std::string &p_path) {
	return access(p_path.c_str(), F_OK) == 0;
}

// Every file test works in its own temporary directory with the platform
// classes registered, as the engine's set-up registers them.
class FileTest : public EngineTest {
protected:
	TempDir tmp;

	void SetUp() override {
		EngineTest::SetUp();
		ASSERT_FALSE(tmp.get().empty());
		FileAccessPosix::set_as_default();
		DirAccessPosix::set_as_default();
	}

	String path(const std::string &p_name) const { return String::from_utf8((tmp / p_name).c_str()); }
};

#endif
