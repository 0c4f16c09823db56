/*
 * Turns drawing calls into a list of primitives in display coordinates and keeps bitmaps as pixel
 * arrays in memory. Fills and unturned bitmaps go through to_display() and, if anything is left,
 * on to the virtual fill() or blit(), which append the record. The local and clip rectangles are
 * shared state, so they must be set before the drawing they are meant to affect.
 */
#include "gui/recording_painter.h"

using GUI::Point;
using GUI::Rect;
using GUI::Size;

// The local rectangle starts as the whole display and clipping starts off, so until
// set_local_rect() is called drawing coordinates equal display coordinates.
RecordingPainter::RecordingPainter(const Size &p_display_size) :
		display_size(p_display_size), local_rect(Point(), p_display_size) {}

// The id is the bitmap's index. The size is taken unchecked and must not be negative;
// create_bitmap() filters sizes below 1 before it comes here.
int RecordingPainter::add_bitmap(const Size &p_size, const GUI::Color &p_color) {
	Bitmap bitmap;
	bitmap.valid = true;
	bitmap.size = p_size;
	bitmap.pixels.assign(size_t(p_size.width) * p_size.height, p_color);
	bitmaps.push_back(bitmap);
	return int(bitmaps.size()) - 1;
}

std::vector<RecordingPainter::Primitive> RecordingPainter::fills() const {
	std::vector<Primitive> result;
	for (const Primitive &primitive : primitives) {
		if (primitive.kind == Primitive::FILL)
			result.push_back(primitive);
	}
	return result;
}

void RecordingPainter::set_local_rect(const Rect &p_rect) {
	// Counted even when the rectangle does not change, so tests can see redundant calls.
	set_local_rect_calls++;
	local_rect = p_rect;
}

void RecordingPainter::set_clip_rect(bool p_enabled, const Rect &p_rect) {
	set_clip_rect_calls++;
	clip_enabled = p_enabled;
	// Stored even when clipping is being turned off; to_display() then ignores it, but
	// get_clip_rect() still returns it.
	clip_rect = p_rect;
}

Rect RecordingPainter::to_display(const Rect &p_rect) const {
	// With a local rectangle at (100,50) of 200 x 100, a 40 x 10 rectangle at (190,0) moves to
	// (290,50) and is cut at the right edge, x 300, to a width of 10.
	Rect rect(p_rect.pos + local_rect.pos, p_rect.size);
	rect = rect.clip(local_rect).clip(Rect(Point(), display_size));
	if (clip_enabled)
		rect = rect.clip(clip_rect);
	return rect;
}

void RecordingPainter::draw_rect(const Point &p_pos, const Size &p_size, const GUI::Color &p_color) {
	// With a height of 0 the bottom edge below would land at y - 1, outside the shape.
	if (p_size.width < 1 || p_size.height < 1)
		return;
	// The outline is four one-pixel fills, each clipped on its own, so one that is partly hidden
	// records fewer than four.
	draw_fill_rect(p_pos, Size(p_size.width, 1), p_color);
	draw_fill_rect(Point(p_pos.x, p_pos.y + p_size.height - 1), Size(p_size.width, 1), p_color);
	draw_fill_rect(p_pos, Size(1, p_size.height), p_color);
	draw_fill_rect(Point(p_pos.x + p_size.width - 1, p_pos.y), Size(1, p_size.height), p_color);
}

void RecordingPainter::draw_fill_rect(const Point &p_pos, const Size &p_size, const GUI::Color &p_color) {
	Rect rect = to_display(Rect(p_pos, p_size));
	// Fully clipped fills leave no record, so a recorded fill covers at least one display pixel.
	if (rect.size.width >= 1 && rect.size.height >= 1)
		fill(rect, p_color);
}

void RecordingPainter::fill(const Rect &p_rect, const GUI::Color &p_color) {
	primitives.push_back({ Primitive::FILL, p_rect, p_color, -1, Point(), -1 });
}

void RecordingPainter::blit(int p_bitmap, const Rect &p_rect, const Point &p_source, const GUI::Color &p_color) {
	primitives.push_back({ Primitive::BITMAP, p_rect, p_color, p_bitmap, p_source, -1 });
}

int RecordingPainter::create_bitmap(const Size &p_size, GUI::BitmapMode, bool p_with_alpha) {
	if (p_size.width < 1 || p_size.height < 1)
		return GUI::INVALID_BITMAP_ID;
	return add_bitmap(p_size, GUI::Color(0, 0, 0, p_with_alpha ? 0 : 255));
}

GUI::Color RecordingPainter::get_bitmap_pixel(int p_bitmap, const Point &p_pos) {
	// The id is checked first because the size lookup after it indexes the vector.
	if (!is_bitmap_valid(p_bitmap) || !Rect(Point(), bitmaps[p_bitmap].size).has_point(p_pos))
		return GUI::Color();
	const Bitmap &bitmap = bitmaps[p_bitmap];
	// Rows lie one after another: in a bitmap 6 wide, pixel (2,3) is element 3 * 6 + 2 = 20.
	return bitmap.pixels[size_t(p_pos.y) * bitmap.size.width + p_pos.x];
}

void RecordingPainter::set_bitmap_pixel(int p_bitmap, const Point &p_pos, const GUI::Color &p_color, Uint8 p_alpha) {
	if (!is_bitmap_valid(p_bitmap) || !Rect(Point(), bitmaps[p_bitmap].size).has_point(p_pos))
		return;
	Bitmap &bitmap = bitmaps[p_bitmap];
	// The stored alpha is p_alpha; the alpha inside p_color is ignored.
	bitmap.pixels[size_t(p_pos.y) * bitmap.size.width + p_pos.x] = GUI::Color(p_color.r, p_color.g, p_color.b, Uint8(p_alpha));
}

bool RecordingPainter::is_bitmap_valid(int p_bitmap) {
	return p_bitmap >= 0 && p_bitmap < int(bitmaps.size()) && bitmaps[p_bitmap].valid;
}

// The record is appended here and not through blit(), so a subclass that overrides blit() does not
// see turned drawing.
void RecordingPainter::draw_bitmap(int p_bitmap, const Point &p_pos, const Rect &p_source, GUI::Direction p_dir, const GUI::Color &p_color) {
	if (!is_bitmap_valid(p_bitmap))
		return;
	// Turned drawing is recorded unclipped: only where it was asked matters.
	primitives.push_back({ Primitive::BITMAP, Rect(p_pos + local_rect.pos, p_source.size), p_color, p_bitmap, p_source.pos, p_dir });
}

void RecordingPainter::draw_bitmap(int p_bitmap, const Point &p_pos, GUI::Direction p_dir, const GUI::Color &p_color) {
	draw_bitmap(p_bitmap, p_pos, Rect(Point(), get_bitmap_size(p_bitmap)), p_dir, p_color);
}

void RecordingPainter::draw_bitmap(int p_bitmap, const Point &p_pos, const Rect &p_source, const GUI::Color &p_color) {
	if (!is_bitmap_valid(p_bitmap))
		return;
	const Rect rect = to_display(Rect(p_pos, p_source.size));
	if (rect.size.width < 1 || rect.size.height < 1)
		return;
	// Where clipping removed the left or top part, the source must start that much later. Drawn at
	// (-3,0) in a local rectangle at (10,10), the bitmap moves to x 7 and is cut to x 10, so cut.x
	// is 10 - 10 + 3 = 3.
	const Point cut = rect.pos - local_rect.pos - p_pos;
	blit(p_bitmap, rect, p_source.pos + cut, p_color);
}

void RecordingPainter::draw_bitmap(int p_bitmap, const Point &p_pos, const GUI::Color &p_color) {
	draw_bitmap(p_bitmap, p_pos, Rect(Point(), get_bitmap_size(p_bitmap)), p_color);
}

void RecordingPainter::draw_tiled_bitmap(int p_bitmap, const Rect &p_dest, const Point &p_origin, const GUI::Color &p_color) {
	draw_tiled_bitmap_region(p_bitmap, Rect(Point(), get_bitmap_size(p_bitmap)), p_dest, p_origin, p_color);
}

Size RecordingPainter::get_bitmap_size(int p_bitmap) {
	return is_bitmap_valid(p_bitmap) ? bitmaps[p_bitmap].size : Size();
}

void RecordingPainter::remove_bitmap(int p_bitmap) {
	if (!is_bitmap_valid(p_bitmap))
		return;
	// The slot is emptied but not erased, since erasing would shift the ids of later bitmaps. It
	// is now invalid, so a second removal returns above and is not counted.
	bitmaps[p_bitmap] = Bitmap();
	removed_bitmaps++;
}
