#ifndef CONFIG_FILE_H
#define CONFIG_FILE_H

#include "fileio/config_api.h"
#include "os/file_access.h"
#include "types/script_borrowing.h"

// A configuration as a text file: "[section]" headers and "key=value"
// lines, ";" starting a comment. The file is read as 8-bit text (one
// character per byte) and written as ASCII with bare line feeds. The
// FileAccess is borrowed: the caller creates it and frees it afterwards.
class ConfigFile : public ConfigApi {
	ScriptBorrowed<FileAccess> file; // lent while held; null once the file is gone
	String path;

	// One line, carriage returns dropped, line feed kept; false when the
	// file ended before the line did (the line then holds what was read).
	bool read_line(String &r_line);
	// Emits what one line holds: a header, an entry, or nothing.
	void parse_line(String p_line, String &r_section);
	void write_text(const String &p_text);
	// Text that would end its line early, or also its key or value.
	static bool breaks_line(const String &p_text);
	static bool breaks_entry(const String &p_text);
	// Copies the written temporary file over the path.
	Error copy_to_target(const String &p_temp);
	// Removes the temporary file; p_err is the save's result.
	Error discard(const String &p_temp, Error p_err);

	bool entry_refused = false; // a set_section or add_entry of this save was refused

public:
	void set_path(String p_path) { path = p_path; }

	// Writes a line feed, "[name]" and two line feeds. A name with a line
	// break or "]" is refused with a report, and fails the save.
	void set_section(String p_section) override;
	// Writes "key=value " and, when there is a comment, "; comment", then a
	// line feed. Text that would not read back as written (a line break
	// anywhere, ";" or "=" in the key, ";" in the value) is refused with a
	// report, and fails the save.
	void add_entry(String p_key, String p_value, String p_comment = "") override;
	// Emits write_entry_signal while a temporary file beside the path is
	// open, then copies it over the path when every entry was written and
	// reached the file; otherwise the path keeps its previous content.
	Error save() override;
	// Emits the read signals for the whole file, then read_finished_signal.
	Error load() override;

	explicit ConfigFile(FileAccess *p_file) { file.set(p_file); }
};

#endif
