#ifndef CONFIG_FILE_H
#define CONFIG_FILE_H

#include "fileio/config_api.h"
#include "os/file_access.h"

// A configuration as a text file: "[section]" headers and "key=value"
// lines, ";" starting a comment. The file is read as 8-bit text (one
// character per byte) and written as ASCII with bare line feeds. The
// FileAccess is borrowed: the caller creates it and frees it afterwards.
class ConfigFile : public ConfigApi {
	FileAccess *file;
	String path;

	// One line, carriage returns dropped, line feed kept; false when the
	// file ended before the line did (the line then holds what was read).
	bool read_line(String &r_line);
	// Emits what one line holds: a header, an entry, or nothing.
	void parse_line(String p_line, String &r_section);
	void write_text(const String &p_text);

public:
	void set_path(String p_path) { path = p_path; }

	// Writes a line feed, "[name]" and two line feeds.
	void set_section(String p_section) override;
	// Writes "key=value " and, when there is a comment, "; comment", then a
	// line feed.
	void add_entry(String p_key, String p_value, String p_comment = "") override;
	// Truncates the file and emits write_entry_signal while it is open; the
	// result tells whether everything written reached the file.
	Error save() override;
	// Emits the read signals for the whole file, then read_finished_signal.
	Error load() override;

	explicit ConfigFile(FileAccess *p_file) :
			file(p_file) {}
};

#endif
