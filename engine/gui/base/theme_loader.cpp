// themes: a skin read from a directory
#include "gui/base/theme_loader.h"

#include "fileio/config_file.h"
#include "gui/base/painter.h"
#include "gui/base/window.h"
#include "os/memory.h"

namespace GUI {

namespace {

// One, three or four pieces: grey, RGB or RGBA, each keeping its low 8 bits;
// any other count gives opaque black.
Color read_color(const String &p_value) {
	int pieces = p_value.get_slice_count(",");
	// The cast wraps instead of clamping: 300 becomes 44 and -1 becomes 255.
	auto piece = [&p_value](int p_index) { return Uint8(p_value.get_slice(",", p_index).to_int()); };
	switch (pieces) {
		case 1:
			return Color(piece(0), piece(0), piece(0), 255);
		case 3:
			return Color(piece(0), piece(1), piece(2), 255);
		case 4:
			return Color(piece(0), piece(1), piece(2), piece(3));
		default:
			return Color();
	}
}

// Exactly four integers, or false and nothing read.
bool read_margins(const String &p_value, int r_margins[4]) {
	// r_margins is the box's live array, so the count is checked before the first write; a list of
	// three leaves the earlier margins whole.
	if (p_value.get_slice_count(",") != 4)
		return false;
	for (int i = 0; i < 4; i++)
		r_margins[i] = p_value.get_slice(",", i).to_int();
	return true;
}

// Custom drawing has no word here. Any unlisted word, a misspelling included, selects MODE_NONE
// and replaces the mode the box had.
int read_mode(const String &p_value) {
	if (p_value == "flat")
		return StyleBox::MODE_FLAT;
	if (p_value == "flat_bitmap")
		return StyleBox::MODE_FLAT_BITMAP;
	if (p_value == "bitmap")
		return StyleBox::MODE_BITMAP;
	return StyleBox::MODE_NONE;
}

// Empties a list of memnew nodes and leaves the caller's head pointer null, so a second call does
// nothing. next is read before its node is deleted.
template <class T>
void free_list(T *&r_list) {
	while (r_list) {
		T *next = r_list->next;
		memdelete(r_list);
		r_list = next;
	}
}

} // namespace

void ThemeLoader::free_lists() {
	free_list(styleboxes);
	free_list(bitmap_cache);
	free_list(font_cache);
	// It points into the list just freed.
	current_stylebox = nullptr;
}

void ThemeLoader::section_begin(String p_section) {
	// The order must match SectionMode from SECTION_STYLEBOX on, because the mode is computed from
	// the index: "color_list" at index 3 gives 1 + 3 = 4, SECTION_COLOR_LIST.
	static const char *const names[] = { "stylebox", "constant_list", "bitmap_list", "color_list", "font_list", "stylebox_list" };
	// An unknown section stays at this value, and entry then ignores its lines.
	section_mode = SECTION_NONE;
	for (int i = 0; i < 6; i++) {
		if (p_section == names[i])
			section_mode = SECTION_STYLEBOX + i;
	}
}

void ThemeLoader::section_end(String) {
	// The node stays in the list for a later stylebox_list section; only the target for further
	// properties is dropped.
	current_stylebox = nullptr;
}

// A name entry starts a box and the entries after it fill that box, so properties written above
// the first name of a section are dropped. Two names in one section make two boxes.
void ThemeLoader::stylebox_entry(const String &p_key, const String &p_value) {
	if (p_key == "name") {
		NamedStyleBox *node = memnew(NamedStyleBox);
		if (!node)
			return;
		node->name = p_value;
		// New nodes go in front, so when a name is defined twice stylebox_list_entry finds the
		// later definition.
		node->next = styleboxes;
		styleboxes = current_stylebox = node;
		return;
	}
	if (!current_stylebox)
		return;
	StyleBox &box = current_stylebox->stylebox;
	if (p_key == "mode") {
		box.mode = read_mode(p_value);
	} else if (p_key == "color_upleft") {
		box.flat.border_upleft = read_color(p_value);
	} else if (p_key == "color_downright") {
		box.flat.border_downright = read_color(p_value);
	} else if (p_key == "color_center") {
		box.flat.center = read_color(p_value);
	} else if (p_key == "flat_margin") {
		box.flat.margin = p_value.to_int();
	} else if (p_key == "margins") {
		read_margins(p_value, box.margins);
	} else if (p_key == "bitmaps") {
		// Four slice sizes, then the file: "3,3,5,5,box.png" has five pieces, and piece 4 is the
		// image name.
		if (p_value.get_slice_count(",") != 5)
			return;
		// Straight to the painter: style box images bypass the cache.
		Painter *painter = window->get_painter();
		int id = painter ? painter->load_bitmap(theme_dir + "/" + p_value.get_slice(",", 4)) : INVALID_BITMAP_ID;
		// Nothing has been written yet, so a failed load keeps the earlier image and slice sizes
		// together.
		if (id < 0)
			return;
		box.bitmap = id;
		for (int i = 0; i < 4; i++)
			box.bitmap_margins[i] = p_value.get_slice(",", i).to_int();
	} else if (p_key == "draw_center") {
		// Any text but exactly "true" turns the centre off, "1" included.
		box.draw_center = p_value == "true";
	}
}

// Assigns a named box to a skin key, the key being written without its SB_ prefix. The box must
// have been defined higher up in the file; an unknown key or box name leaves the skin entry alone.
void ThemeLoader::stylebox_list_entry(const String &p_key, const String &p_value) {
	Skin *skin = window->get_skin();
	int index = skin ? skin->find_stylebox("SB_" + p_key) : -1;
	if (index < 0)
		return;
	for (NamedStyleBox *node = styleboxes; node; node = node->next) {
		if (node->name == p_value) {
			// The skin's table stores a copy, so free_lists can delete the node afterwards.
			skin->set_stylebox(index, node->stylebox);
			return;
		}
	}
}

void ThemeLoader::entry(String, String p_key, String p_value) {
	if (section_mode == SECTION_STYLEBOX) {
		stylebox_entry(p_key, p_value);
		return;
	}
	if (section_mode == SECTION_STYLEBOX_LIST) {
		stylebox_list_entry(p_key, p_value);
		return;
	}
	Skin *skin = section_mode != SECTION_NONE ? window->get_skin() : nullptr;
	if (!skin)
		return;
	int index = -1;
	switch (section_mode) {
		case SECTION_CONSTANT_LIST:
			if ((index = skin->find_constant("C_" + p_key)) >= 0)
				skin->set_constant(index, clamp_to_int(p_value.to_double()));
			break;
		case SECTION_BITMAP_LIST:
			// The key is looked up before the file is loaded, so an unknown key costs no image.
			if ((index = skin->find_bitmap("BITMAP_" + p_key)) >= 0) {
				int id = cached_bitmap(p_value);
				if (id >= 0)
					skin->set_bitmap(index, id);
			}
			break;
		case SECTION_COLOR_LIST:
			if ((index = skin->find_color("COLOR_" + p_key)) >= 0)
				skin->set_color(index, read_color(p_value));
			break;
		case SECTION_FONT_LIST:
			if ((index = skin->find_font("FONT_" + p_key)) >= 0) {
				int id = cached_font(p_value);
				if (id >= 0)
					skin->set_font(index, id);
			}
			break;
	}
}

// Skin keys and font glyphs share this cache, so a file named many times is loaded once per open.
// A failed load is not remembered and is tried again on the next request.
int ThemeLoader::cached_bitmap(const String &p_file) {
	for (CacheEntry *entry = bitmap_cache; entry; entry = entry->next) {
		if (entry->file == p_file)
			return entry->id;
	}
	Painter *painter = window->get_painter();
	int id = painter ? painter->load_bitmap(theme_dir + "/" + p_file) : INVALID_BITMAP_ID;
	if (id < 0)
		return id;
	CacheEntry *entry = memnew(CacheEntry);
	// Without memory for the entry the id is still valid; the next request for the file merely
	// loads it again.
	if (entry) {
		*entry = { p_file, id, bitmap_cache };
		bitmap_cache = entry;
	}
	return id;
}

int ThemeLoader::cached_font(const String &p_file) {
	for (CacheEntry *entry = font_cache; entry; entry = entry->next) {
		if (entry->file == p_file)
			return entry->id;
	}
	int id = read_font_file(p_file);
	// The negative id is not cached, and entry leaves the skin's font as it was.
	if (id < 0)
		return id;
	CacheEntry *entry = memnew(CacheEntry);
	if (entry) {
		*entry = { p_file, id, font_cache };
		font_cache = entry;
	}
	return id;
}

void ThemeLoader::font_entry(String p_section, String p_key, String p_value) {
	if (p_section == "info") {
		if (p_key == "height")
			font_height = p_value.to_int();
		else if (p_key == "ascent")
			font_ascent = p_value.to_int();
		return;
	}
	// font_id is set when [info] ends, so character lines placed above that section are skipped.
	if (p_section != "characters" || font_id < 0)
		return;
	int pieces = p_value.get_slice_count(",");
	// Either x, y, width, height, file, or the same with an offset before the file:
	// "0,0,8,12,2,a.png" is an 8 by 12 glyph with offset 2.
	if (pieces != 5 && pieces != 6)
		return;
	auto number = [&p_value](int p_index) { return p_value.get_slice(",", p_index).to_int(); };
	Rect glyph(Point(number(0), number(1)), Size(number(2), number(3)));
	int offset = pieces == 6 ? number(4) : 0;
	int bitmap = cached_bitmap(p_value.get_slice(",", pieces - 1));
	if (bitmap < 0 || glyph.size.width <= 0 || glyph.size.height <= 0)
		return;
	window->get_painter()->font_add_char(font_id, CharType(p_key.to_int()), bitmap, glyph, offset);
}

void ThemeLoader::font_section_end(String p_section) {
	// The font_id test keeps a second [info] section from creating another font.
	if (p_section != "info" || font_id != -1 || font_height <= 0 || font_ascent <= 0)
		return;
	Painter *painter = window->get_painter();
	if (painter)
		font_id = painter->create_font(font_height, font_ascent);
}

// A font needs an [info] section followed by another section: the font is
// made when [info] ends.
int ThemeLoader::read_font_file(const String &p_file) {
	FileAccess *file = FileAccess::create();
	if (!file)
		return -1;
	// The signal handlers pass these values through members, so they are reset here; otherwise the
	// previous font's height or id would carry over into this file.
	font_id = font_height = font_ascent = -1;
	Error err;
	{
		// A separate reader is needed because config is still in the middle of skin.cfg. The inner
		// block ends its life before the file it reads from is deleted.
		ConfigFile reader(file);
		Method3<String, String, String> on_entry;
		on_entry.set(this, &ThemeLoader::font_entry);
		reader.read_entry_signal.connect(on_entry);
		Method1<String> on_end;
		on_end.set(this, &ThemeLoader::font_section_end);
		reader.read_section_end_signal.connect(on_end);
		reader.set_path(theme_dir + "/" + p_file);
		err = reader.load();
	}
	memdelete(file);
	return err == OK ? font_id : -1;
}

void ThemeLoader::open(const String &p_theme) {
	free_lists();
	theme_dir = theme_path + "/" + p_theme;
	ERR_FAIL_COND(!window || !config);
	config->set_path(theme_dir + "/skin.cfg");
	Skin *skin = window->get_skin();
	if (!skin)
		return; // reported as "No root"
	// Must come before the load: entries this theme doesn't name would otherwise keep the values
	// of the previous one.
	skin->set_default();
	config->load();
	free_lists();
}

ThemeLoader::ThemeLoader(ConfigFile *p_config, Window *p_window) {
	window.set(p_window);
	config.set(p_config);
	ERR_FAIL_COND(!p_config);
	Method1<String> begin;
	begin.set(this, &ThemeLoader::section_begin);
	// The begin handler sets section_mode, which entry depends on to tell where a line belongs.
	config->read_section_begin_signal.connect(begin);
	Method3<String, String, String> on_entry;
	on_entry.set(this, &ThemeLoader::entry);
	config->read_entry_signal.connect(on_entry);
	Method1<String> end;
	end.set(this, &ThemeLoader::section_end);
	config->read_section_end_signal.connect(end);
}

ThemeLoader::~ThemeLoader() {
	free_lists();
}

} // namespace GUI
