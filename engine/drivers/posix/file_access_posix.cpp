#include "drivers/posix/file_access_posix.h"

#include "os/memory.h"
#include "types/error_macros.h"

#include <cstring>
#include <typeinfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_directory(const char *p_path) {
	struct stat st;
	return stat(p_path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FileAccess *FileAccessPosix::create_posix() {
	return memnew(FileAccessPosix);
}

void FileAccessPosix::set_as_default() {
	create_func = create_posix;
}

String FileAccessPosix::native_path(String p_path) {
	String path = fix_path(p_path);
	path.replace("\\", "/");
	return path;
}

void FileAccessPosix::check_errors() {
	ERR_FAIL_COND(!f);
	if (feof(f))
		last_error = ERR_FILE_EOF;
}

void FileAccessPosix::check_seek_errors() {
	// A seek first writes out the stream's buffer; that is what fails here
	// when the error indicator is set.
	if (ferror(f))
		last_error = ERR_FILE_CANT_WRITE;
	else
		check_errors();
}

Error FileAccessPosix::open(String p_path, int p_mode) {
	String path = native_path(p_path);
	ERR_FAIL_COND_V(f, ERR_ALREADY_IN_USE);

	// "e": the descriptor is not inherited by programs the engine starts.
	const char *mode;
	switch (p_mode) {
		case READ:
			mode = "rbe";
			break;
		case WRITE:
			mode = "wbe";
			break;
		case READ_WRITE:
			mode = "wb+e"; // creates or empties the file
			break;
		default:
			return ERR_INVALID_PARAMETER;
	}

	CharString native = path.utf8();
	// Reading a directory as a stream would "open" on this system.
	if (is_directory(native.get_data()))
		return ERR_FILE_CANT_OPEN;
	f = fopen(native.get_data(), mode);
	if (!f) {
		last_error = ERR_FILE_CANT_OPEN;
		return last_error;
	}
	last_error = OK;
	flags = p_mode;
	known_pos = 0;
	return OK;
}

void FileAccessPosix::close() {
	if (!f)
		return;
	// The error indicator stays set after a write that failed earlier, even
	// when a later seek dropped the recorded error; fclose fails when the
	// bytes still buffered cannot be written.
	bool write_failed = (flags & WRITE) && ferror(f);
	if (fclose(f) != 0 || write_failed)
		last_error = ERR_FILE_CANT_WRITE;
	f = nullptr;
	known_pos = -1;
}

Error FileAccessPosix::sync() {
	if (!f)
		return ERR_FILE_CANT_WRITE;
	if (fflush(f) != 0 || fsync(fileno(f)) != 0)
		last_error = ERR_FILE_CANT_WRITE;
	return last_error;
}

bool FileAccessPosix::is_open() const {
	return f != nullptr;
}

void FileAccessPosix::seek(int p_position) {
	ERR_FAIL_COND(!f);
	last_error = OK;
	known_pos = -1;
	if (fseek(f, p_position, SEEK_SET) == 0)
		known_pos = p_position;
	else
		check_seek_errors();
}

void FileAccessPosix::seek_end(int p_position) {
	ERR_FAIL_COND(!f);
	known_pos = -1;
	if (fseek(f, p_position, SEEK_END) != 0)
		check_seek_errors();
}

int FileAccessPosix::get_pos() {
	if (f && known_pos < 0)
		known_pos = int(ftell(f));
	int pos = f ? known_pos : 0;
	if (pos == 0)
		check_errors();
	return pos;
}

int FileAccessPosix::get_len() {
	ERR_FAIL_COND_V(!f, 0);
	int pos = get_pos();
	seek_end(0);
	int len = get_pos();
	seek(pos);
	return len;
}

bool FileAccessPosix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

Uint8 FileAccessPosix::get_8() {
	ERR_FAIL_COND_V(!f, 0);
	// Taken before the read: the byte's own position picks its key letter.
	int pos = get_encrypt() ? get_pos() : 0;
	int byte = getc_unlocked(f);
	if (byte == EOF) {
		if (ferror(f))
			known_pos = -1;
		check_errors();
		return 0;
	}
	if (known_pos >= 0)
		known_pos++;
	return get_encrypt() ? unencrypt(Uint8(byte), pos) : Uint8(byte);
}

void FileAccessPosix::get_buffer(Uint8 *p_dst, int p_length) {
	if (p_length <= 0)
		return;
	if (!f)
		memset(p_dst, 0, p_length);
	ERR_FAIL_COND(!f);

	int pos = get_encrypt() ? get_pos() : 0;
	int got = int(fread(p_dst, 1, size_t(p_length), f));
	if (get_encrypt())
		unencrypt_buffer(p_dst, got, pos);
	if (known_pos >= 0)
		known_pos += got;
	if (got < p_length) {
		if (ferror(f))
			known_pos = -1;
		// As the reads of get_8 that fail: 0 each, and the end recorded.
		memset(p_dst + got, 0, p_length - got);
		check_errors();
	}
}

Error FileAccessPosix::get_error() const {
	return last_error;
}

void FileAccessPosix::put_bytes(const Uint8 *p_bytes, int p_length) {
	ERR_FAIL_COND(!f);
	// The stream in a local: a byte stored into its buffer could alias the
	// members, which would then be read again for every byte.
	FILE *stream = f;
	bool failed = false;
	for (int i = 0; i < p_length; i++)
		failed |= putc_unlocked(p_bytes[i], stream) == EOF;
	if (failed) {
		last_error = ERR_FILE_CANT_WRITE;
		known_pos = -1;
	} else if (known_pos >= 0) {
		known_pos += p_length;
	}
}

bool FileAccessPosix::stores_its_own_bytes() const {
	return typeid(*this) == typeid(FileAccessPosix);
}

void FileAccessPosix::put_value(Uint64 p_value, int p_size) {
	Uint8 bytes[8];
	for (int i = 0; i < p_size; i++) {
		int shift = 8 * (get_endian_swap() ? p_size - 1 - i : i);
		bytes[i] = Uint8(p_value >> shift);
	}
	put_bytes(bytes, p_size);
}

void FileAccessPosix::store_8(Uint8 p_byte) {
	put_bytes(&p_byte, 1);
}

void FileAccessPosix::store_16(Uint16 p_value) {
	if (stores_its_own_bytes())
		put_value(p_value, 2);
	else
		FileAccess::store_16(p_value);
}

void FileAccessPosix::store_32(Uint32 p_value) {
	if (stores_its_own_bytes())
		put_value(p_value, 4);
	else
		FileAccess::store_32(p_value);
}

void FileAccessPosix::store_64(Uint64 p_value) {
	if (stores_its_own_bytes())
		put_value(p_value, 8);
	else
		FileAccess::store_64(p_value);
}

void FileAccessPosix::store_buffer(const Uint8 *p_src, int p_length) {
	if (p_length <= 0)
		return;
	ERR_FAIL_COND(!f);
	size_t written = fwrite(p_src, 1, size_t(p_length), f);
	if (written < size_t(p_length)) {
		last_error = ERR_FILE_CANT_WRITE;
		known_pos = -1;
	} else if (known_pos >= 0) {
		known_pos += p_length;
	}
}

bool FileAccessPosix::file_exists(String p_name) {
	CharString native = native_path(p_name).utf8();
	if (is_directory(native.get_data()))
		return false;
	// Non-blocking, so a pipe without a writer does not hang the question.
	int fd = ::open(native.get_data(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	::close(fd);
	return true;
}

FileAccessPosix::~FileAccessPosix() {
	close();
}
