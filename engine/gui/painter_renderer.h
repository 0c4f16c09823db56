#ifndef PAINTER_RENDERER_H
#define PAINTER_RENDERER_H

#include "gui/base/painter.h"
#include "render/texture.h"
#include "types/iapi/iref.h"

// The GUI painter that draws through the engine's active renderer: every
// fill, glyph and bitmap piece becomes one four-point primitive, moved by
// the local rectangle and clipped to it, to the display and to the clip
// rectangle. Bitmaps are renderer textures in a fixed table indexed by
// bitmap id; the constructor makes bitmap 0 (the built-in font atlas),
// font 0 (the built-in font) and bitmap 1 (the arrow cursor).
//
// It sets no projection, material or render state: whoever drives the frame
// prepares the renderer so that vertices are display pixels (y down) and
// calls the GUI's drawing inside a renderer frame. It controls no window:
// the display size is given from outside.
class PainterRenderer : public GUI::Painter {
public:
	enum {
		MAX_BITMAPS = 40960
	};

	// An entry with a null texture is free and its id invalid. Copies share
	// the texture.
	struct BitmapEntry {
		IRef<Texture> texture;
		GUI::Size size = GUI::Size(-1, -1); // may be smaller than the texture
		String path; // the file it was loaded from, if any
	};

private:
	GUI::Rect local_rect;
	GUI::Rect clip_rect;
	bool clip_enabled = false;
	GUI::Size screen_size;
	int cursor_bitmap = GUI::INVALID_BITMAP_ID;
	GUI::Point cursor_hotspot;
	int default_cursor_bitmap = 1;
	GUI::Point default_cursor_hotspot;
	bool cursor_visible = true;
	BitmapEntry *bitmaps; // MAX_BITMAPS entries, in the static pool
	// One past the last entry in use: every entry from here on is free, so
	// the searches for a free entry or a loaded path stop here.
	int bitmaps_end = 0;

	// p_rect moved by the local rectangle and clipped; no area when nothing
	// is left to draw.
	GUI::Rect to_display(const GUI::Rect &p_rect) const;
	int find_free_entry() const;
	void entry_taken(int p_id) { bitmaps_end = MAX(bitmaps_end, p_id + 1); }
	int load_builtin_image(const Image &p_image);
	void make_builtin_font();

public:
	void set_local_rect(const GUI::Rect &p_rect) override { local_rect = p_rect; }
	void set_clip_rect(bool p_enabled, const GUI::Rect &p_rect) override;
	bool has_clip_rect() const override { return clip_enabled; }
	GUI::Rect get_clip_rect() const override { return clip_rect; }
	GUI::Rect get_local_rect() const override { return local_rect; }

	using GUI::Painter::draw_fill_rect;
	void draw_rect(const GUI::Point &p_pos, const GUI::Size &p_size, const GUI::Color &p_color) override;
	void draw_fill_rect(const GUI::Point &p_pos, const GUI::Size &p_size, const GUI::Color &p_color) override;

	int load_bitmap(const String &p_path) override;
	int create_bitmap(const GUI::Size &p_size, GUI::BitmapMode p_mode, bool p_with_alpha) override;
	GUI::Color get_bitmap_pixel(int p_bitmap, const GUI::Point &p_pos) override;
	void set_bitmap_pixel(int p_bitmap, const GUI::Point &p_pos, const GUI::Color &p_color, Uint8 p_alpha) override;
	bool is_bitmap_valid(int p_bitmap) override;
	// Turned drawing is not supported here: reported, nothing drawn.
	void draw_bitmap(int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source, GUI::Direction p_dir, const GUI::Color &p_color) override;
	void draw_bitmap(int p_bitmap, const GUI::Point &p_pos, GUI::Direction p_dir, const GUI::Color &p_color) override;
	void draw_bitmap(int p_bitmap, const GUI::Point &p_pos, const GUI::Rect &p_source, const GUI::Color &p_color) override;
	void draw_bitmap(int p_bitmap, const GUI::Point &p_pos, const GUI::Color &p_color) override;
	void draw_line(const GUI::Point &, const GUI::Point &, const GUI::Color &, int, Uint8) override {}
	using GUI::Painter::draw_tiled_bitmap;
	void draw_tiled_bitmap(int p_bitmap, const GUI::Rect &p_dest, const GUI::Point &p_origin, const GUI::Color &p_color) override;
	GUI::Size get_bitmap_size(int p_bitmap) override;
	void remove_bitmap(int p_bitmap) override;

	void update_screen() override {}
	void update_screen_rect(const GUI::Rect &) override {}
	GUI::Size get_display_size() override { return screen_size; }
	void set_cursor_pos(const GUI::Point &, bool) override {}
	int get_fullscreen_mode_count() override { return 0; }
	GUI::Size get_fullscreen_mode(int) override { return GUI::Size(); }
	void set_fullscreen(bool, int) override {}
	bool is_fullscreen() override { return true; }
	void set_key_repeat(int, int) override {}
	int get_key_repeat_rate() override { return 0; }
	int get_key_repeat_delay() override { return 0; }
	void set_window_icon(int) override {}
	void set_cursor_visible(bool p_visible) override { cursor_visible = p_visible; }
	// -1 restores the built-in arrow.
	void set_default_cursor_bitmap(int p_bitmap, const GUI::Point &p_hotspot) override;
	// -1 clears the custom cursor.
	void set_cursor_bitmap(int p_bitmap, const GUI::Point &p_hotspot) override;
	void set_display_title(const String &, const String &) override {}

	// A negative size takes the texture's; the lowest free id.
	virtual int create_bitmap_from_texture(const IRef<Texture> &p_texture, const GUI::Size &p_size, const String &p_path);
	// Enlarged to powers of two for the texture; the bitmap keeps the
	// image's own size.
	virtual int create_bitmap_from_image(const Image &p_image, const String &p_path);

	// Until set, the display is 0 x 0 and everything is clipped away.
	void set_screen_size(const GUI::Size &p_size) { screen_size = p_size; }
	// Whoever drives the frame calls it after drawing the GUI.
	void draw_cursor(const GUI::Point &p_pos);

	PainterRenderer();
	~PainterRenderer();
};

#endif
