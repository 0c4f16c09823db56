#include "fileio/file_helpers.h"

#include "os/file_access.h"
#include "types/error_macros.h"

namespace {

// Opens p_path on r_fa; when that fails r_fa is released and false returned.
bool open_or_release(FileAccess *&r_fa, const String &p_path, int p_mode) {
	if (r_fa->open(p_path, p_mode) == OK)
		return true;
	memdelete(r_fa);
	r_fa = nullptr;
	return false;
}

// Closes and releases fa. Its error state is taken after closing, when the
// last buffered bytes have been written, so a failed write is not OK.
Error close_and_release(FileAccess *p_fa) {
	p_fa->close();
	Error err = p_fa->get_error();
	memdelete(p_fa);
	return err;
}

} // namespace

String FileHelpers::read_file_to_string(String p_path) {
	String ret;
	FileAccess *fa = FileAccess::create();
	ERR_FAIL_COND_V(!fa, ret);
	if (!open_or_release(fa, p_path, FileAccess::READ))
		ERR_FAIL_V("");

	int len = fa->get_len();
	for (int i = 0; i < len; i++) {
		Uint8 byte = fa->get_8();
		if (byte)
			ret += CharType(byte);
	}
	close_and_release(fa);
	return ret;
}

Error FileHelpers::write_string_to_file(String p_path, String p_string) {
	FileAccess *fa = FileAccess::create();
	ERR_FAIL_COND_V(!fa, FAILED);
	if (!open_or_release(fa, p_path, FileAccess::WRITE))
		ERR_FAIL_V(FAILED);

	CharString text = p_string.utf8();
	fa->store_buffer((const Uint8 *)text.get_data(), text.length());
	return close_and_release(fa);
}

Error FileHelpers::read_file_to_buffer(String p_path, DVector<Uint8> &r_buffer) {
	FileAccess *fa = FileAccess::create();
	ERR_FAIL_COND_V(!fa, FAILED);
	if (!open_or_release(fa, p_path, FileAccess::READ))
		ERR_FAIL_V(FAILED);

	int len = fa->get_len();
	Error err = r_buffer.resize(len);
	if (err != OK) {
		close_and_release(fa);
		return err;
	}
	r_buffer.write_lock();
	Uint8 *dst = r_buffer.write();
	if (dst)
		fa->get_buffer(dst, len);
	r_buffer.unlock();
	return close_and_release(fa);
}

Error FileHelpers::write_buffer_to_file(String p_path, const DVector<Uint8> &p_buffer) {
	FileAccess *fa = FileAccess::create();
	ERR_FAIL_COND_V(!fa, FAILED);
	if (!open_or_release(fa, p_path, FileAccess::WRITE))
		ERR_FAIL_V(FAILED);

	p_buffer.read_lock();
	fa->store_buffer(p_buffer.read(), p_buffer.size());
	p_buffer.unlock();
	return close_and_release(fa);
}
