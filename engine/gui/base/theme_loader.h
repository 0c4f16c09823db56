#ifndef THEME_LOADER_H
#define THEME_LOADER_H

#include "gui/base/style_box.h"
#include "types/script_borrowing.h"
#include "types/signals/signals.h"
#include "types/string/ustring.h"

class ConfigFile;

namespace GUI {

class Window;

// Applies a theme directory (a "skin.cfg" with the images and font files it
// names) to a root window's skin: the skin goes back to its defaults and the
// entries the file names are overwritten. The loader reacts to the signals
// of its ConfigFile, to which it stays connected for its whole life. Between
// two open calls the style box list and both caches are empty; bitmaps and
// fonts made while loading stay in the window's painter.
class ThemeLoader : public SignalTarget {
public:
	enum SectionMode {
		SECTION_NONE = 0,
		SECTION_STYLEBOX = 1,
		SECTION_CONSTANT_LIST = 2,
		SECTION_BITMAP_LIST = 3,
		SECTION_COLOR_LIST = 4,
		SECTION_FONT_LIST = 5,
		SECTION_STYLEBOX_LIST = 6
	};

private:
	// Style boxes the file defines, newest first; nodes in the static pool.
	struct NamedStyleBox {
		String name;
		StyleBox stylebox;
		NamedStyleBox *next = nullptr;
	};
	// A file loaded during this open and the painter id it gave, newest first.
	struct CacheEntry {
		String file;
		int id = -1;
		CacheEntry *next = nullptr;
	};

	// Borrowed for the loader's life; each empties if its object goes.
	ScriptBorrowed<Window> window;
	ScriptBorrowed<ConfigFile> config;
	int section_mode = SECTION_NONE; // kept from one open to the next
	NamedStyleBox *styleboxes = nullptr;
	NamedStyleBox *current_stylebox = nullptr; // null between sections
	CacheEntry *bitmap_cache = nullptr;
	CacheEntry *font_cache = nullptr;
	String theme_path;
	String theme_dir;
	// The font file being read: -1 until known.
	int font_id = -1;
	int font_height = -1;
	int font_ascent = -1;

	void free_lists();
	void section_begin(String p_section);
	void section_end(String p_section);
	void entry(String p_section, String p_key, String p_value);
	void stylebox_entry(const String &p_key, const String &p_value);
	void stylebox_list_entry(const String &p_key, const String &p_value);
	void font_entry(String p_section, String p_key, String p_value);
	void font_section_end(String p_section);
	int cached_bitmap(const String &p_file);
	int cached_font(const String &p_file);
	int read_font_file(const String &p_file);

public:
	void set_theme_path(const String &p_path) { theme_path = p_path; }
	// Problems show as entries left at their defaults; nothing is reported
	// here (the reader and the painter report their own failures).
	void open(const String &p_theme);

	ThemeLoader(ConfigFile *p_config, Window *p_window);
	~ThemeLoader();
};

} // namespace GUI

#endif
