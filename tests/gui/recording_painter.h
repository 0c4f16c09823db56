#ifndef RECORDING_PAINTER_H
#define RECORDING_PAINTER_H

#include <vector>

#include "gui/base/painter.h"

// A concrete painter for tests: it moves and clips every primitive as the
// renderer-backed painter does (by the local rectangle, to the local
// rectangle, to the display and to the clip rectangle when enabled) and
// records what is left. Bitmaps are plain pixel arrays held here.
class RecordingPainter : public GUI::Painter {
public:
	struct Primitive {
		enum Kind {
			FILL,
			BITMAP
		};
		Kind kind;
		GUI::Rect rect; // display coordinates, after clipping
		GUI::Color color;
		int bitmap; // BITMAP only
		GUI::Point source; // BITMAP only: the source offset of rect's corner
		int direction; // BITMAP only: -1 unless drawn turned
	};

	struct Bitmap {
		bool valid = false;
		GUI::Size size;
		std::vector<GUI::Color> pixels; // rows top first
	};

	std::vector<Primitive> primitives;
	std::vector<Bitmap> bitmaps;
	int set_local_rect_calls = 0;
	int set_clip_rect_calls = 0;
	int removed_bitmaps = 0;

	// A bitmap of p_size filled with p_color; its id.
	int add_bitmap(const GUI::Size &p_size, const GUI::Color &p_color);
	// The fills alone, in order.
	std::vector<Primitive> fills() const;

	void set_local_rect(const GUI::Rect &p_rect) override;
	void set_clip_rect(bool p_enabled, const GUI::Rect &p_rect) override;
	bool has_clip_rect() const override { return clip_enabled; }
	GUI::Rect get_clip_rect() const override { return clip_rect; }
	GUI::Rect get_local_rect() const override { return local_rect; }

	using GUI::Painter::draw_fill_rect;
	void draw_rect(const GUI::Point &p_pos, const GUI::Size &p_size, const GUI::Color &p_color) override;
	void draw_fill_rect(const GUI::Point &p_pos, const GUI::Size &p_size, const GUI::Color &p_color) override;

	// No files in the test kit.
	int load_bitmap(const String &) override { return GUI::INVALID_BITMAP_ID; }
	int create_bitmap(const GUI::Size &p_size, GUI::BitmapMode p_mode, bool p_with_alpha) override;
	GUI::Color get_bitmap_pixel(int p_bitmap, const GUI::Point &p_pos) override;
	void set_bitmap_pixel(int p_bitmap, const GUI::Point &p_pos, const GUI::Color &p_color, Uint8 p_alpha) override;
	bool is_bitmap_valid(int p_bitmap) override;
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
	GUI::Size get_display_size() override { return display_size; }
	void set_cursor_pos(const GUI::Point &, bool) override {}
	int get_fullscreen_mode_count() override { return 0; }
	GUI::Size get_fullscreen_mode(int) override { return GUI::Size(); }
	void set_fullscreen(bool, int) override {}
	bool is_fullscreen() override { return false; }
	void set_key_repeat(int, int) override {}
	int get_key_repeat_rate() override { return 0; }
	int get_key_repeat_delay() override { return 0; }
	void set_window_icon(int) override {}
	void set_cursor_visible(bool) override {}
	void set_default_cursor_bitmap(int, const GUI::Point &) override {}
	void set_cursor_bitmap(int, const GUI::Point &) override {}
	void set_display_title(const String &, const String &) override {}

	explicit RecordingPainter(const GUI::Size &p_display_size = GUI::Size(640, 480));

protected:
	// Where a clipped primitive goes; SoftPainter also rasterises it.
	virtual void fill(const GUI::Rect &p_rect, const GUI::Color &p_color);
	virtual void blit(int p_bitmap, const GUI::Rect &p_rect, const GUI::Point &p_source, const GUI::Color &p_color);

	// p_rect moved by the local rectangle and cut to it, to the display and
	// to the clip rectangle when enabled.
	GUI::Rect to_display(const GUI::Rect &p_rect) const;

private:
	GUI::Size display_size;
	GUI::Rect local_rect;
	GUI::Rect clip_rect;
	bool clip_enabled = false;
};

#endif
