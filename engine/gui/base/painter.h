#ifndef PAINTER_H
#define PAINTER_H

#include "gui/base/gui_types.h"
#include "gui/base/style_box.h"
#include "types/string/ustring.h"

namespace GUI {

// What create_bitmap is asked for; painters may treat both alike. Every
// int is a value of it (scripts pass any number).
enum BitmapMode : int {
	MODE_ALPHA_MASK = 0,
	MODE_PIXMAP = 1
};

// The painter's private record: fonts and the two rectangle stacks. Large,
// allocated once from the static pool by the painter and never copied.
struct PainterPrivate {
	enum {
		MAX_FONTS = 32,
		MAX_RECT_STACK = 128,
		FONT_BUCKETS = 256
	};

	// One glyph: a region of a painter bitmap; its width is also the advance.
	// Owned by its font slot, allocated one by one from the static pool.
	struct FontChar {
		int v_ofs = 0; // top of the glyph below the top of the line
		int bitmap = 0;
		Uint32 character = 0; // the whole 16-bit code
		Rect rect;
		FontChar *next = nullptr; // next glyph of the same bucket
	};

	// A font slot. Bucket b lists, newest first, the glyphs whose code has
	// b as its low byte; a lookup compares the whole code. Clearing a slot
	// frees its glyphs and never touches bitmaps.
	struct Font {
		FontChar *chars[FONT_BUCKETS] = {};
		int height = 0;
		int ascent = 0; // descent is height - ascent
		bool valid = false;

		const FontChar *find(Uint32 p_character) const;
		void clear();
	};

	Font fonts[MAX_FONTS];
	// Both stacks hold display coordinates; counts run 0..MAX_RECT_STACK.
	Rect clip_rect_stack[MAX_RECT_STACK];
	int clip_rect_count = 0;
	Rect local_rect_stack[MAX_RECT_STACK];
	int local_rect_count = 0;
};

// The GUI's one drawing interface, in integer pixels. Coordinates given to
// the drawing operations are relative to the current local rectangle; the
// concrete painter adds its position and clips to it, to the active clip
// rectangle and to the display. The base class keeps the local and clip
// stacks and the fonts, and builds shapes, tiling, style boxes, text and XPM
// decoding on the concrete painter's primitives. Bitmaps belong to the
// concrete painter. The stacks are expected to balance within one drawing
// pass.
class Painter {
	PainterPrivate *p;

	Rect current_local_rect() const;
	// Where a pushed rectangle is moved to: the display's corner (0, 0)
	// while the stack is empty, so no display size is asked for.
	Point local_origin() const { return p->local_rect_count ? p->local_rect_stack[p->local_rect_count - 1].pos : Point(); }
	const PainterPrivate::FontChar *find_char(int p_font, CharType p_char) const;
	void draw_flat_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip);
	void draw_bitmap_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip);

	Painter(const Painter &) = delete;
	Painter &operator=(const Painter &) = delete;

public:
	// Virtual operations; the bindings wrap them by name, in this order.
	virtual void set_local_rect(const Rect &p_rect) = 0;
	virtual void set_clip_rect(bool p_enabled, const Rect &p_rect) = 0;
	virtual bool has_clip_rect() const = 0;
	virtual Rect get_clip_rect() const = 0;
	virtual Rect get_local_rect() const = 0;

	// A one-pixel outline.
	virtual void draw_rect(const Point &p_pos, const Size &p_size, const Color &p_color) = 0;
	// The fill cut to p_clip first (in the same local coordinates).
	virtual void draw_fill_rect(const Point &p_pos, const Size &p_size, const Color &p_color, const Rect &p_clip);
	virtual void draw_fill_rect(const Point &p_pos, const Size &p_size, const Color &p_color) = 0;

	virtual int load_bitmap(const String &p_path) = 0;
	virtual int create_bitmap(const Size &p_size, BitmapMode p_mode, bool p_with_alpha) = 0;
	virtual Color get_bitmap_pixel(int p_bitmap, const Point &p_pos) = 0;
	// p_alpha (0-255) replaces the colour's alpha.
	virtual void set_bitmap_pixel(int p_bitmap, const Point &p_pos, const Color &p_color, Uint8 p_alpha) = 0;
	virtual bool is_bitmap_valid(int p_bitmap) = 0;
	virtual void draw_bitmap(int p_bitmap, const Point &p_pos, const Rect &p_source, Direction p_dir, const Color &p_color) = 0;
	virtual void draw_bitmap(int p_bitmap, const Point &p_pos, Direction p_dir, const Color &p_color) = 0;
	virtual void draw_bitmap(int p_bitmap, const Point &p_pos, const Rect &p_source, const Color &p_color) = 0;
	virtual void draw_bitmap(int p_bitmap, const Point &p_pos, const Color &p_color) = 0;
	virtual void draw_line(const Point &p_from, const Point &p_to, const Color &p_color, int p_width, Uint8 p_extra) = 0;
	// Fills the ellipse inscribed in the box spanned by the two corners.
	virtual void draw_circle(const Point &p_corner, const Point &p_opposite, const Color &p_color);
	// Covers p_dest with copies of the region p_source, on a grid through
	// p_origin, each piece cut to p_dest.
	virtual void draw_tiled_bitmap_region(int p_bitmap, const Rect &p_source, const Rect &p_dest, const Point &p_origin, const Color &p_color);
	virtual void draw_tiled_bitmap(int p_bitmap, const Rect &p_dest, const Color &p_color);
	virtual void draw_tiled_bitmap(int p_bitmap, const Rect &p_dest, const Point &p_origin, const Color &p_color) = 0;
	virtual Size get_bitmap_size(int p_bitmap) = 0;
	virtual void remove_bitmap(int p_bitmap) = 0;

	// Text: the position is the pen on the baseline; a negative limit means
	// no limit, otherwise drawing stops at the first glyph that would pass it.
	virtual void draw_text(int p_font, const Point &p_pos, const String &p_text, Direction p_dir, const Color &p_color, int p_limit);
	virtual void draw_text(int p_font, const Point &p_pos, const String &p_text, const Color &p_color, int p_limit);
	virtual void draw_char(int p_font, const Point &p_pos, CharType p_char, const Color &p_color);
	virtual int get_font_char_width(int p_font, CharType p_char);
	virtual int get_font_string_width(int p_font, const String &p_text);
	virtual int get_font_height(int p_font);
	virtual int get_font_ascent(int p_font);
	virtual int get_font_descent(int p_font);
	// The first free slot, -1 when all are in use.
	virtual int create_font(int p_height, int p_ascent);
	virtual bool is_font_valid(int p_font);
	virtual void erase_font(int p_font);
	// Also removes every bitmap its glyphs use, a shared atlas once.
	virtual void erase_font_and_bitmaps(int p_font);
	// Adds the glyph, or replaces the font's glyph for that character.
	virtual void font_add_char(int p_font, CharType p_char, int p_bitmap, const Rect &p_rect, int p_v_ofs);

	virtual void update_screen() = 0;
	virtual void update_screen_rect(const Rect &p_rect) = 0;
	virtual Size get_display_size() = 0;
	virtual void set_cursor_pos(const Point &p_pos, bool p_flag) = 0;
	virtual int get_fullscreen_mode_count() = 0;
	virtual Size get_fullscreen_mode(int p_index) = 0;
	virtual void set_fullscreen(bool p_fullscreen, int p_mode) = 0;
	virtual bool is_fullscreen() = 0;
	virtual void set_key_repeat(int p_rate, int p_delay) = 0;
	virtual int get_key_repeat_rate() = 0;
	virtual int get_key_repeat_delay() = 0;
	virtual void set_window_icon(int p_bitmap) = 0;
	virtual void set_cursor_visible(bool p_visible) = 0;
	virtual void set_default_cursor_bitmap(int p_bitmap, const Point &p_hotspot) = 0;
	virtual void set_cursor_bitmap(int p_bitmap, const Point &p_hotspot) = 0;
	virtual void set_display_title(const String &p_title, const String &p_icon_title) = 0;

	// Clip stack: each push is moved by the local rectangle and cut to it
	// and to the previous clip, so the clip only shrinks while pushing.
	void push_clip_rect(const Rect &p_rect);
	void pop_clip_rect();
	void reset_clip_rect_stack();
	// Local stack: each push is moved by the current local rectangle's
	// position; an empty stack stands for the whole display.
	void push_local_rect(const Rect &p_rect);
	void pop_local_rect();
	// As pop_local_rect then push_local_rect, with one change of the
	// concrete painter's rectangle instead of two: a container moving from
	// one child to the next draws nothing in between. Pushes when the stack
	// is empty.
	void replace_local_rect(const Rect &p_rect);
	void reset_local_rect_stack();

	void draw_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size);
	void draw_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip);
	int get_stylebox_margin(const StyleBox &p_stylebox, Margin p_margin);
	// Where the content starts inside the box.
	Point get_stylebox_offset(const StyleBox &p_stylebox);
	Size get_stylebox_min_size(const StyleBox &p_stylebox, bool p_include_center);

	// A filled triangle of one-pixel rows pointing toward p_dir.
	void draw_arrow(const Point &p_pos, const Size &p_size, Direction p_dir, const Color &p_color, bool p_keep_proportions);

	// Decodes an XPM image given as its p_line_count text lines (without
	// quotes) into a new bitmap; -1 with a report for data it cannot use.
	int load_xpm(const char *const *p_lines, int p_line_count);

	Painter();
	virtual ~Painter();
};

} // namespace GUI

#endif
