#include "fileio/config_file.h"

#include "types/error_macros.h"

bool ConfigFile::read_line(String &r_line) {
	while (true) {
		Uint8 byte = file->get_8();
		// The byte of the read that hit the end is not part of the file.
		if (file->eof_reached())
			return false;
		// Carriage returns vanish wherever they stand; a zero byte adds
		// nothing, as a text of character 0 is empty.
		if (byte == '\r' || byte == 0)
			continue;
		r_line += CharType(byte);
		if (byte == '\n')
			return true;
	}
}

void ConfigFile::parse_line(String p_line, String &r_section) {
	int comment = p_line.find(";");
	if (comment >= 0)
		p_line = p_line.left(comment);
	p_line = p_line.strip_edges();
	if (p_line.empty())
		return;

	if (p_line.c_str()[0] == '[') {
		if (!r_section.empty())
			read_section_end_signal.call(r_section);
		// Whatever the last character is, it closes the header.
		r_section = p_line.substr(1, p_line.length() - 2);
		read_section_begin_signal.call(r_section);
		return;
	}

	int eq = p_line.find("=");
	if (eq <= 0)
		return;
	// The line is trimmed already, so only the inner edges remain.
	read_entry_signal.call(r_section, p_line.left(eq).strip_edges(), p_line.right(eq).strip_edges());
}

Error ConfigFile::load() {
	ERR_FAIL_COND_V(path=="", ERR_INVALID_PARAMETER);
	Error err = file->open(path, FileAccess::READ);
	ERR_FAIL_COND_V(err, err);

	String section;
	bool more = true;
	while (more) {
		String line;
		more = read_line(line);
		// A last line without its line feed still counts.
		parse_line(line, section);
	}
	read_finished_signal.call();
	file->close();
	return OK;
}

void ConfigFile::write_text(const String &p_text) {
	CharString text = p_text.ascii();
	file->store_buffer((const Uint8 *)text.get_data(), text.length());
}

void ConfigFile::set_section(String p_section) {
	ERR_FAIL_COND(!file->is_open());
	write_text("\n[" + p_section + "]\n\n");
}

void ConfigFile::add_entry(String p_key, String p_value, String p_comment) {
	ERR_FAIL_COND(!file->is_open());
	String line = p_key + "=" + p_value + " ";
	if (!p_comment.empty())
		line += "; " + p_comment;
	write_text(line + "\n");
}

Error ConfigFile::save() {
	ERR_FAIL_COND_V(path=="", ERR_INVALID_PARAMETER);
	Error err = file->open(path, FileAccess::WRITE);
	ERR_FAIL_COND_V(err, err);

	write_entry_signal.call();
	// Closing writes out what is still buffered; only then is the file's
	// error state final.
	file->close();
	return file->get_error();
}
