#include "drivers/posix/dir_access_posix.h"

#include "drivers/posix/file_access_posix.h"
#include "os/memory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names on disk are meant to be UTF-8; one that is not still comes back as
// text, byte by byte, rather than as an empty name.
String from_native(const char *p_name) {
	String name;
	if (!name.parse_utf8(p_name))
		return name;
	for (const Uint8 *c = (const Uint8 *)p_name; *c; c++)
		name += CharType(*c);
	return name;
}

bool stat_path(const String &p_path, struct stat *r_st) {
	return stat(p_path.utf8().get_data(), r_st) == 0;
}

bool is_directory(const String &p_path) {
	struct stat st;
	return stat_path(p_path, &st) && S_ISDIR(st.st_mode);
}

} // namespace

DirAccess *DirAccessPosix::create_posix() {
	return memnew(DirAccessPosix);
}

void DirAccessPosix::set_as_default() {
	create_func = create_posix;
}

String DirAccessPosix::from_current_dir(String p_path) const {
	String path = FileAccessPosix::native_path(p_path);
	if (path.c_str()[0] == '/')
		return path;
	if (current_dir.length() && current_dir[current_dir.length() - 1] == '/')
		return current_dir + path;
	return current_dir + "/" + path;
}

bool DirAccessPosix::is_same_file(String p_a, String p_b) {
	struct stat a, b;
	return stat_path(FileAccessPosix::native_path(p_a), &a) && stat_path(FileAccessPosix::native_path(p_b), &b) &&
			a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool DirAccessPosix::list_dir_begin() {
	list_dir_end();
	dir = opendir(current_dir.utf8().get_data());
	if (!dir)
		return true;
	dots_left = 2;
	return false;
}

String DirAccessPosix::get_next(bool *r_is_dir) {
	if (!dir)
		return String();
	if (dots_left > 0) {
		if (r_is_dir)
			*r_is_dir = true;
		return dots_left-- == 2 ? "." : "..";
	}
	while (struct dirent *entry = readdir(dir)) {
		if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
			continue;
		if (r_is_dir) {
			bool is_dir = entry->d_type == DT_DIR;
			// Links and file systems without types: ask about the entry
			// itself (a link to a directory counts as one).
			struct stat st;
			if ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && fstatat(dirfd(dir), entry->d_name, &st, 0) == 0)
				is_dir = S_ISDIR(st.st_mode);
			*r_is_dir = is_dir;
		}
		return from_native(entry->d_name);
	}
	list_dir_end();
	return String();
}

void DirAccessPosix::list_dir_end() {
	if (dir)
		closedir(dir);
	dir = nullptr;
	dots_left = 0;
}

int DirAccessPosix::get_drive_count() {
	return 0;
}

String DirAccessPosix::get_drive(int) {
	return "";
}

bool DirAccessPosix::change_dir(String p_dir) {
	char *resolved = realpath(from_current_dir(p_dir).utf8().get_data(), nullptr);
	if (!resolved)
		return true;
	// What entering the directory would need: it is one, and searchable.
	struct stat st;
	bool ok = stat(resolved, &st) == 0 && S_ISDIR(st.st_mode) && access(resolved, X_OK) == 0;
	if (ok)
		current_dir = from_native(resolved);
	free(resolved);
	return !ok;
}

String DirAccessPosix::get_current_dir() {
	return current_dir;
}

bool DirAccessPosix::make_dir(String p_dir) {
	return mkdir(from_current_dir(p_dir).utf8().get_data(), 0777) != 0;
}

bool DirAccessPosix::file_exists(String p_file) {
	struct stat st;
	return stat_path(FileAccessPosix::native_path(p_file), &st) && !S_ISDIR(st.st_mode);
}

int DirAccessPosix::get_space_left() {
	return -1;
}

Error DirAccessPosix::rename(String p_from, String p_to) {
	String from = FileAccessPosix::native_path(p_from);
	String to = FileAccessPosix::native_path(p_to);
	if (is_directory(to))
		return FAILED;
	return ::rename(from.utf8().get_data(), to.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessPosix::sync_dir(String p_dir) {
	int fd = ::open(from_current_dir(p_dir).utf8().get_data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd == -1)
		return ERR_FILE_CANT_OPEN;
	// Some file systems cannot sync a directory (EINVAL): their entries
	// need nothing more.
	bool synced = fsync(fd) == 0 || errno == EINVAL;
	::close(fd);
	return synced ? OK : ERR_FILE_CANT_WRITE;
}

Error DirAccessPosix::remove(String p_name) {
	CharString path = FileAccessPosix::native_path(p_name).utf8();
	struct stat st;
	if (lstat(path.get_data(), &st) != 0)
		return FAILED;
	int res = S_ISDIR(st.st_mode) ? rmdir(path.get_data()) : unlink(path.get_data());
	return res == 0 ? OK : FAILED;
}

DirAccessPosix::DirAccessPosix() :
		current_dir(".") {
	change_dir(".");
}

// A listing left open is closed here, so its descriptor does not leak.
DirAccessPosix::~DirAccessPosix() {
	list_dir_end();
}
