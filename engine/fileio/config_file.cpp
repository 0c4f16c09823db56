#include "fileio/config_file.h"

#include "os/dir_access.h"
#include "types/error_macros.h"
#include "types/mem_owner.h"
#include "types/vector.h"
#include "types/script_lending.h"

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

	// Its own slots may not delete it while it reads.
	ScriptLent reading(this);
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

bool ConfigFile::breaks_line(const String &p_text) {
	return p_text.find("\n") >= 0 || p_text.find("\r") >= 0;
}

bool ConfigFile::breaks_entry(const String &p_text) {
	return breaks_line(p_text) || p_text.find(";") >= 0 || p_text.find("=") >= 0;
}

void ConfigFile::set_section(String p_section) {
	ERR_FAIL_COND(!file->is_open());
	bool refused = breaks_line(p_section) || p_section.find("]") >= 0;
	entry_refused = entry_refused || refused;
	ERR_FAIL_COND(refused);
	write_text("\n[" + p_section + "]\n\n");
}

void ConfigFile::add_entry(String p_key, String p_value, String p_comment) {
	ERR_FAIL_COND(!file->is_open());
	// The value may hold "=": only the first one of a line splits it. A
	// comment ends at the line's end, so only a line break cuts it.
	bool refused = breaks_entry(p_key) || breaks_line(p_value) || p_value.find(";") >= 0 || breaks_line(p_comment);
	entry_refused = entry_refused || refused;
	ERR_FAIL_COND(refused);
	String line = p_key + "=" + p_value + " ";
	if (!p_comment.empty())
		line += "; " + p_comment;
	write_text(line + "\n");
}

Error ConfigFile::copy_to_target(const String &p_temp) {
	Error err = file->open(p_temp, FileAccess::READ);
	ERR_FAIL_COND_V(err, err);
	Vector<Uint8> bytes;
	err = bytes.resize(file->get_len());
	if (err == OK && bytes.size() > 0)
		file->get_buffer(&bytes[0], bytes.size());
	file->close();
	ERR_FAIL_COND_V(err, err);
	// Written over, not renamed over: the target may be a device or a link
	// that must stay what it is.
	err = file->open(path, FileAccess::WRITE);
	ERR_FAIL_COND_V(err, err);
	if (bytes.size() > 0)
		file->store_buffer(&bytes[0], bytes.size());
	file->close();
	return file->get_error();
}

Error ConfigFile::discard(const String &p_temp, Error p_err) {
	MemOwner<DirAccess> dir(DirAccess::create());
	if (dir)
		dir->remove(p_temp);
	return p_err;
}

Error ConfigFile::save() {
	ERR_FAIL_COND_V(path=="", ERR_INVALID_PARAMETER);
	// Everything goes to a file beside the target, copied over it only once
	// every entry is written: a refused entry or a failed write keeps the
	// previous configuration.
	String temp = path + ".tmp";
	Error err = file->open(temp, FileAccess::WRITE);
	ERR_FAIL_COND_V(err, err);

	entry_refused = false;
	{
		// Its own slots may not delete it while they write.
		ScriptLent writing(this);
		write_entry_signal.call();
	}
	// Closing writes out what is still buffered; only then is the file's
	// error state final.
	file->close();
	err = entry_refused ? ERR_INVALID_DATA : file->get_error();
	if (err == OK)
		err = copy_to_target(temp);
	return discard(temp, err);
}
