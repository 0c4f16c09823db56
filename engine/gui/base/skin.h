#ifndef SKIN_H
#define SKIN_H

#include "gui/base/layout_generation.h"
#include "gui/base/skin_keys.h"
#include "gui/base/style_box.h"
#include "types/script_detach.h"
#include "types/string/ustring.h"

namespace GUI {

// The look of the GUI as data: five tables (style boxes, integer constants,
// bitmap ids, font ids, colours) that frames read by integer key. Each table
// holds at least its group's _MAX entries; the built-in keys (skin_keys.h)
// come first and the entries above them are free for a program's own keys.
// A key outside a table reads as the neutral value and is ignored on write,
// so a misspelt key never fails loudly.
class Skin {
public:
	// One table: count values with a parallel array of names (empty until
	// named). Both arrays live in the static pool while the skin does.
	template <class T>
	struct KeyTable {
		T *values = nullptr;
		String *names = nullptr;
		int count = 0;

		bool has(int p_index) const { return p_index >= 0 && p_index < count; }
		void set(int p_index, const T &p_value) {
			if (!has(p_index))
				return;
			values[p_index] = p_value;
			LayoutGeneration::advance(); // margins, separations and fonts feed minimum sizes
		}
		void set_name(int p_index, const String &p_name) {
			if (has(p_index))
				names[p_index] = p_name;
		}
		// The lowest index bearing exactly this name, -1 for none.
		int find(const String &p_name) const;

		// p_count raised to p_minimum, and to p_minimum alone when the
		// arrays would pass INT_MAX bytes.
		void allocate(int p_count, int p_minimum, const T &p_initial);
		~KeyTable();
	};

private:
	KeyTable<StyleBox> styleboxes;
	KeyTable<int> constants;
	KeyTable<int> bitmaps;
	KeyTable<int> fonts;
	KeyTable<Color> colors;

	void set_default_styleboxes();
	void set_default_constants();
	void set_default_bitmaps();
	void set_default_fonts();
	void set_default_colors();

	Skin(const Skin &) = delete;
	Skin &operator=(const Skin &) = delete;

public:
	const StyleBox &get_stylebox(int p_index) const;
	int get_constant(int p_index) const;
	int get_bitmap(int p_index) const;
	int get_font(int p_index) const;
	Color get_color(int p_index) const;

	void set_stylebox(int p_index, const StyleBox &p_stylebox) { styleboxes.set(p_index, p_stylebox); }
	void set_constant(int p_index, int p_value) { constants.set(p_index, p_value); }
	void set_bitmap(int p_index, int p_bitmap) { bitmaps.set(p_index, p_bitmap); }
	void set_font(int p_index, int p_font) { fonts.set(p_index, p_font); }
	void set_color(int p_index, const Color &p_color) { colors.set(p_index, p_color); }

	int find_stylebox(const String &p_name) const { return styleboxes.find(p_name); }
	int find_constant(const String &p_name) const { return constants.find(p_name); }
	int find_bitmap(const String &p_name) const { return bitmaps.find(p_name); }
	int find_font(const String &p_name) const { return fonts.find(p_name); }
	int find_color(const String &p_name) const { return colors.find(p_name); }

	void set_stylebox_name(int p_index, const String &p_name) { styleboxes.set_name(p_index, p_name); }
	void set_constant_name(int p_index, const String &p_name) { constants.set_name(p_index, p_name); }
	void set_bitmap_name(int p_index, const String &p_name) { bitmaps.set_name(p_index, p_name); }
	void set_font_name(int p_index, const String &p_name) { fonts.set_name(p_index, p_name); }
	void set_color_name(int p_index, const String &p_name) { colors.set_name(p_index, p_name); }

	int get_stylebox_count() const { return styleboxes.count; }
	int get_constant_count() const { return constants.count; }
	int get_bitmap_count() const { return bitmaps.count; }
	int get_font_count() const { return fonts.count; }
	int get_color_count() const { return colors.count; }

	// Names and fills every built-in key, leaving the other entries as they
	// are, then calls set_default_extra.
	void set_default();
	// For subclasses (and scripts) that name and fill keys of their own
	// whenever the defaults are restored.
	virtual void set_default_extra() {}

	// Counts below a table's minimum are raised to it.
	Skin(int p_stylebox_count = SB_MAX, int p_constant_count = C_MAX, int p_bitmap_count = BITMAP_MAX, int p_font_count = FONT_MAX, int p_color_count = COLOR_MAX);
	// Holders that borrowed it let go; a script's userdata of it detaches.
	virtual ~Skin() { script_detach(this); }
};

} // namespace GUI

#endif
