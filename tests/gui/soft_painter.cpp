/*
 * Paints each recorded fill and unturned bitmap into an in-memory frame that pixel() reads back.
 * The base class hands fill() and blit() rectangles already clipped to the display, and blend()
 * relies on that because it indexes the frame unchecked.
 */
#include "gui/soft_painter.h"

using GUI::Point;
using GUI::Rect;
using GUI::Size;

SoftPainter::SoftPainter(const Size &p_display_size, const GUI::Color &p_background) :
		RecordingPainter(p_display_size),
		width(p_display_size.width),
		frame(size_t(p_display_size.width) * p_display_size.height, p_background) {}

// The coordinates must lie on the display: at() throws only when the index falls beyond the whole
// buffer.
GUI::Color SoftPainter::pixel(int p_x, int p_y) const {
	return frame.at(size_t(p_y) * width + p_x);
}

// Adding 127 rounds to nearest: 200 over 100 at alpha 127 is 38200 / 255 = 149.8, which gives 150
// and not 149.
static Uint8 mix(int p_source, int p_dest, int p_alpha) {
	return Uint8((p_source * p_alpha + p_dest * (255 - p_alpha) + 127) / 255);
}

void SoftPainter::blend(int p_x, int p_y, const GUI::Color &p_color) {
	GUI::Color &dest = frame[size_t(p_y) * width + p_x];
	// The result is opaque whatever the source alpha.
	dest = GUI::Color(mix(p_color.r, dest.r, p_color.a), mix(p_color.g, dest.g, p_color.a), mix(p_color.b, dest.b, p_color.a), 255);
}

void SoftPainter::fill(const Rect &p_rect, const GUI::Color &p_color) {
	RecordingPainter::fill(p_rect, p_color);
	for (int y = p_rect.pos.y; y < p_rect.bottom(); y++) {
		for (int x = p_rect.pos.x; x < p_rect.right(); x++)
			blend(x, y, p_color);
	}
}

// A colour channel of 255 leaves the texel unchanged and 0 clears it.
static Uint8 tint(int p_texel, int p_color) {
	return Uint8((p_texel * p_color + 127) / 255);
}

void SoftPainter::blit(int p_bitmap, const Rect &p_rect, const Point &p_source, const GUI::Color &p_color) {
	RecordingPainter::blit(p_bitmap, p_rect, p_source, p_color);
	const Bitmap &bitmap = bitmaps[p_bitmap];
	const Rect texels(Point(), bitmap.size);
	for (int y = 0; y < p_rect.size.height; y++) {
		for (int x = 0; x < p_rect.size.width; x++) {
			const Point texel = p_source + Point(x, y);
			if (!texels.has_point(texel))
				continue; // beyond the bitmap: nothing to show
			const GUI::Color t = bitmap.pixels[size_t(texel.y) * bitmap.size.width + texel.x];
			blend(p_rect.pos.x + x, p_rect.pos.y + y, GUI::Color(tint(t.r, p_color.r), tint(t.g, p_color.g), tint(t.b, p_color.b), tint(t.a, p_color.a)));
		}
	}
}
