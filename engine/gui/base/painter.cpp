// painter: rectangle stacks, shapes, tiling, style boxes, bitmap fonts and XPM decoding
#include "gui/base/painter.h"
#include "gui/base/layout_generation.h"
#include "types/string/hex_digit.h"

#include <cmath>
#include <cstring>

#include "os/memory.h"
#include "types/script_detach.h"

namespace GUI {

/* Fonts of the private record */

const PainterPrivate::FontChar *PainterPrivate::Font::find(Uint32 p_character) const {
	// The mask picks the bucket, which works only while FONT_BUCKETS is a power of two; characters
	// sharing a bucket are told apart by the full code.
	for (const FontChar *c = chars[p_character & (FONT_BUCKETS - 1)]; c; c = c->next) {
		if (c->character == p_character)
			return c;
	}
	return nullptr;
}

// Frees the glyph nodes and returns the slot to its unused state. Clearing an empty slot is
// harmless, and create_font relies on that. Glyph bitmaps are left alone.
void PainterPrivate::Font::clear() {
	// head is a reference into the bucket array, so each bucket ends as null and no freed node
	// stays reachable.
	for (FontChar *&head : chars) {
		while (head) {
			FontChar *next = head->next;
			memdelete(head);
			head = next;
		}
	}
	height = 0;
	ascent = 0;
	valid = false;
	LayoutGeneration::advance(); // text measures through this slot may change
}

/* Rectangle stacks */

Rect Painter::current_local_rect() const {
	// With nothing pushed, the local rectangle is the whole display at the origin.
	if (p->local_rect_count == 0)
		return Rect(Point(), const_cast<Painter *>(this)->get_display_size());
	return p->local_rect_stack[p->local_rect_count - 1];
}

// Takes a rectangle relative to the current local origin and stores it in display coordinates, so
// a pop can restore the entry below without recomputing it. When the stack is full nothing is
// stored, so a later pop would remove an earlier entry.
void Painter::push_local_rect(const Rect &p_rect) {
	ERR_FAIL_COND(!p);
	if (p->local_rect_count == PainterPrivate::MAX_RECT_STACK) {
		GUI_PRINT_ERROR("Local Rect stack is Full!");
		return;
	}
	Rect local(p_rect.pos + local_origin(), p_rect.size);
	set_local_rect(local);
	p->local_rect_stack[p->local_rect_count++] = local;
}

void Painter::pop_local_rect() {
	ERR_FAIL_COND(!p);
	if (p->local_rect_count == 0) {
		GUI_PRINT_ERROR("Local Rect stack is Empty!");
		return;
	}
	// The count drops first, so that current_local_rect yields the entry below, or the whole
	// display when none is left.
	p->local_rect_count--;
	set_local_rect(current_local_rect());
}

// Gives the top entry a new rectangle without changing the depth, with the same result as a pop
// followed by a push. On an empty stack it becomes a plain push.
void Painter::replace_local_rect(const Rect &p_rect) {
	ERR_FAIL_COND(!p);
	if (p->local_rect_count == 0) {
		push_local_rect(p_rect);
		return;
	}
	int below = p->local_rect_count - 1; // the base, as after a pop
	// The new position counts from the entry below the top, not from the top itself: with entries
	// at (10, 20) and (15, 25), replacing with position (2, 3) puts the top at (12, 23).
	Point origin = below ? p->local_rect_stack[below - 1].pos : Point();
	Rect &top = p->local_rect_stack[below];
	top = Rect(p_rect.pos + origin, p_rect.size);
	set_local_rect(top);
}

// Drops every local rectangle at once; the clip stack is left as it is.
void Painter::reset_local_rect_stack() {
	ERR_FAIL_COND(!p);
	p->local_rect_count = 0;
	set_local_rect(current_local_rect());
}

// Each stored clip is already cut by the local rectangle and by the clip below it, so intersecting
// with the top entry alone covers the whole stack. Entries are in display coordinates and do not
// move when the local rectangle changes later.
void Painter::push_clip_rect(const Rect &p_rect) {
	ERR_FAIL_COND(!p);
	if (p->clip_rect_count == PainterPrivate::MAX_RECT_STACK) {
		GUI_PRINT_ERROR("Clip Rect stack is Full!");
		return;
	}
	const Rect local = current_local_rect();
	// With a local rectangle at (10, 10) sized 100x100, a clip at (90, 0) sized 50x20 becomes
	// (100, 10) and is cut to 10x20, since the local right edge is 110.
	Rect clip = Rect(p_rect.pos + local.pos, p_rect.size).clip(local);
	if (p->clip_rect_count > 0)
		clip = clip.clip(p->clip_rect_stack[p->clip_rect_count - 1]);
	set_clip_rect(true, clip);
	p->clip_rect_stack[p->clip_rect_count++] = clip;
}

void Painter::pop_clip_rect() {
	ERR_FAIL_COND(!p);
	if (p->clip_rect_count == 0) {
		GUI_PRINT_ERROR("Clip Rect stack is Empty!");
		return;
	}
	p->clip_rect_count--;
	// The entry below was fully intersected when it was pushed, so it is restored as it stands;
	// removing the last one switches clipping off.
	if (p->clip_rect_count > 0)
		set_clip_rect(true, p->clip_rect_stack[p->clip_rect_count - 1]);
	else
		set_clip_rect(false, Rect());
}

void Painter::reset_clip_rect_stack() {
	ERR_FAIL_COND(!p);
	p->clip_rect_count = 0;
	set_clip_rect(false, Rect());
}

/* Shapes */

void Painter::draw_fill_rect(const Point &p_pos, const Size &p_size, const Color &p_color, const Rect &p_clip) {
	Rect fill = Rect(p_pos, p_size).clip(p_clip);
	// Rectangles that only touch, or lie apart, come out of clip with no width or height and end
	// here.
	if (fill.size.width < 1 || fill.size.height < 1)
		return;
	draw_fill_rect(fill.pos, fill.size, p_color);
}

// Draws the ellipse filling the box between the two corners, given in either order, as
// one-pixel-wide columns from x0 to x1 inclusive.
void Painter::draw_circle(const Point &p_corner, const Point &p_opposite, const Color &p_color) {
	const int x0 = MIN(p_corner.x, p_opposite.x), x1 = MAX(p_corner.x, p_opposite.x);
	const int y0 = MIN(p_corner.y, p_opposite.y), y1 = MAX(p_corner.y, p_opposite.y);
	const int w = x1 - x0, h = y1 - y0;
	if (w == 0)
		return; // the column formula divides by the width
	for (int x = x0; x <= x1; x++) {
		// t runs from -1 at the left edge to 1 at the right, and d is the share of the full height
		// there. With w and h both 10, column 5 has t 0 and d 1 and gets 10 rows; column 0 has d 0
		// and gets none. The clamp keeps the square root's argument from going negative.
		float t = CLAMP(2.0f * (float(x - x0) / float(w)) - 1.0f, -1.0f, 1.0f);
		float d = std::sqrt(1.0f - t * t);
		draw_fill_rect(Point(x, int(h * (1.0f - d) * 0.5f + y0)), Size(1, int(d * h)), p_color);
	}
}

// The last grid line at or before p_start, for lines p_tile apart through p_origin.
static int first_grid_line(int p_start, int p_origin, int p_tile) {
	// For a start of 10, an origin of 3 and tiles of 8, 7 % 8 is 7 and the line is at 3.
	if (p_origin < p_start)
		return p_start - ((p_start - p_origin) % p_tile);
	if (p_origin > p_start)
		return p_start + ((p_origin - p_start) % p_tile) - p_tile;
	return p_start;
}

// Covers p_dest with copies of the source region on a grid through p_origin, cutting the tiles at
// the edges instead of relying on the clip stack. The origin may lie outside p_dest.
void Painter::draw_tiled_bitmap_region(int p_bitmap, const Rect &p_source, const Rect &p_dest, const Point &p_origin, const Color &p_color) {
	if (!is_bitmap_valid(p_bitmap) || p_dest.has_no_area())
		return;
	const int tw = p_source.size.width, th = p_source.size.height;
	if (tw < 1 || th < 1)
		return; // the grid needs a tile of at least one pixel
	const int right = p_dest.right(), bottom = p_dest.bottom();
	// Tiles may start before the destination, so oy and ox skip the part that sticks out and the
	// size stops at the far edge. Across x 10 to 30 with origin 3 and tile width 8, the pieces are
	// 1, 8, 8 and 3 pixels wide, 20 in total.
	for (int y = first_grid_line(p_dest.pos.y, p_origin.y, th); y < bottom; y += th) {
		const int oy = MAX(p_dest.pos.y - y, 0);
		const int height = MIN(y + th, bottom) - y - oy;
		for (int x = first_grid_line(p_dest.pos.x, p_origin.x, tw); x < right; x += tw) {
			const int ox = MAX(p_dest.pos.x - x, 0);
			const int width = MIN(x + tw, right) - x - ox;
			draw_bitmap(p_bitmap, Point(x + ox, y + oy), Rect(p_source.pos + Point(ox, oy), Size(width, height)), p_color);
		}
	}
}

// Without an origin the pattern starts at the destination's own corner.
void Painter::draw_tiled_bitmap(int p_bitmap, const Rect &p_dest, const Color &p_color) {
	draw_tiled_bitmap(p_bitmap, p_dest, p_dest.pos, p_color);
}

// Draws a filled triangle row by row, one fill of height 1 per row. With p_keep_proportions the
// length along the pointing direction is limited to half the base, rounded up, and the arrow is
// centred in the space this frees.
void Painter::draw_arrow(const Point &p_pos, const Size &p_size, Direction p_dir, const Color &p_color, bool p_keep_proportions) {
	int w = p_size.width, h = p_size.height;
	if (w <= 0 || h <= 0)
		return;
	Point origin = p_pos;
	const bool vertical = p_dir == UP || p_dir == DOWN;
	if (p_keep_proportions) {
		if (vertical) {
			// For a 9x20 box k is 5, so the arrow moves down by 7 and its height becomes 5, before
			// the rounding to even below.
			int k = (w + 1) / 2;
			if (k < h) {
				origin.y += (h - k) / 2;
				h = k;
			}
		} else {
			int k = (h + 1) / 2;
			if (k < w) {
				origin.x += (w - k) / 2;
				w = k;
			}
		}
	}
	// Even sides let the arrow split into two equal halves. A height of 1 becomes 0, so the loop
	// never runs and the division by half never meets a zero.
	h -= h % 2;
	w -= w % 2;
	const int half = h / 2;
	for (int i = 0; i < h; i++) {
		int x0 = 0, x1 = 0;
		if (vertical) {
			// A down arrow is widest in its first row and an up arrow runs the same rows
			// backwards. With w 8 and h 4, row 0 spans 0 to 7 and row 3 spans 3 to 4.
			const int row = p_dir == DOWN ? i : h - 1 - i;
			x0 = (w / 2) * row / h;
			x1 = w - x0 - 1;
		} else {
			// For sideways arrows t restarts at the middle row: the upper half widens toward it
			// and the lower half narrows away from it. The right arrow mirrors the left one's
			// edge.
			const int t = (i % half) * w / half;
			const int left_x0 = i < half ? w - t : t;
			x0 = p_dir == LEFT ? left_x0 : 1;
			x1 = p_dir == LEFT ? w - 1 : w - left_x0;
		}
		draw_fill_rect(Point(origin.x + x0, origin.y + i), Size(x1 - x0, 1), p_color);
	}
}

/* Style boxes */

void Painter::draw_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size) {
	draw_stylebox(p_stylebox, p_pos, p_size, Rect(p_pos, p_size));
}

void Painter::draw_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip) {
	switch (p_stylebox.mode) {
		case StyleBox::MODE_FLAT:
			draw_flat_stylebox(p_stylebox, p_pos, p_size, p_clip);
			break;
		case StyleBox::MODE_FLAT_BITMAP:
		case StyleBox::MODE_BITMAP:
			draw_bitmap_stylebox(p_stylebox, p_pos, p_size, p_clip);
			break;
		case StyleBox::MODE_CUSTOM_METHOD:
			// The custom method gets the full box and this painter; p_clip is not passed on to it.
			p_stylebox.custom_draw_method.call(Rect(p_pos, p_size), this);
			break;
		default:
			break;
	}
}

// Ring p_ring of p_rings fades from the border toward the centre colour.
static Color blend_ring(const Color &p_border, const Color &p_center, int p_ring, int p_rings) {
	// With border 200, centre 100 and 4 rings, ring 1 gives 150 + 25 = 175. Ring 0 is the pure
	// border colour, and the pure centre colour is never reached because p_ring stays below
	// p_rings.
	auto mix = [&](int c, int k) { return Uint8((c * (p_rings - p_ring)) / p_rings + (k * p_ring) / p_rings); };
	// The alpha stays the border's for every ring.
	return Color(mix(p_border.r, p_center.r), mix(p_border.g, p_center.g), mix(p_border.b, p_center.b), p_border.a);
}

// Draws the border as one-pixel rings from the outside in, then fills what remains with the centre
// colour. A margin of zero or less skips the rings, and with them blend_ring's division by the
// margin.
void Painter::draw_flat_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip) {
	const StyleBox::Flat &flat = p_stylebox.flat;
	Point pos = p_pos;
	Size size = p_size;
	for (int i = 0; i < flat.margin; i++) {
		Color upleft = flat.border_upleft, downright = flat.border_downright;
		if (flat.blend) {
			upleft = blend_ring(upleft, flat.center, i, flat.margin);
			downright = blend_ring(downright, flat.center, i, flat.margin);
		}
		// Up-left last, so it wins the top-right and bottom-left corners.
		draw_fill_rect(Point(pos.x, pos.y + size.height - 1), Size(size.width, 1), downright, p_clip);
		draw_fill_rect(Point(pos.x + size.width - 1, pos.y), Size(1, size.height), downright, p_clip);
		draw_fill_rect(pos, Size(size.width, 1), upleft, p_clip);
		draw_fill_rect(pos, Size(1, size.height), upleft, p_clip);
		pos += Point(1, 1);
		size -= Size(2, 2);
	}
	// If the rings used up the whole box, size is zero or negative here and the clipping overload
	// draws nothing.
	if (p_stylebox.draw_center)
		draw_fill_rect(pos, size, flat.center, p_clip);
}

// Cuts the bitmap into nine parts by its margins: corners keep their size, edges repeat along one
// axis and the centre along both. An invalid bitmap draws nothing.
void Painter::draw_bitmap_stylebox(const StyleBox &p_stylebox, const Point &p_pos, const Size &p_size, const Rect &p_clip) {
	const int bitmap = p_stylebox.bitmap;
	if (!is_bitmap_valid(bitmap))
		return;
	const Size bitmap_size = get_bitmap_size(bitmap);
	const int W = bitmap_size.width, H = bitmap_size.height;
	const int L = p_stylebox.bitmap_margins[MARGIN_LEFT], T = p_stylebox.bitmap_margins[MARGIN_TOP];
	const int R = p_stylebox.bitmap_margins[MARGIN_RIGHT], B = p_stylebox.bitmap_margins[MARGIN_BOTTOM];
	// The size of the middle part in the bitmap; a 16 pixel wide bitmap with side margins of 5
	// leaves 6. If the margins leave nothing, the parts that would repeat it are skipped.
	const int CW = W - L - R, CH = H - T - B;
	const Color white(255);
	const Point far_corner = p_pos + p_size;

	// A zero margin means its corner does not exist, so an empty source region is never drawn.
	auto corner = [&](int p_w, int p_h, const Point &p_at, const Point &p_from) {
		if (p_w > 0 && p_h > 0)
			draw_bitmap(bitmap, p_at, Rect(p_from, Size(p_w, p_h)), white);
	};
	// Edges and centre tile on the unclipped destination's grid, so the
	// pattern stays put when a clip cuts the box.
	auto tiled = [&](int p_w, int p_h, const Rect &p_dest, const Point &p_from) {
		if (p_w > 0 && p_h > 0)
			draw_tiled_bitmap_region(bitmap, Rect(p_from, Size(p_w, p_h)), p_dest.clip(p_clip), p_dest.pos, white);
	};

	corner(L, T, p_pos, Point(0, 0));
	corner(R, T, Point(far_corner.x - R, p_pos.y), Point(W - R, 0));
	corner(L, B, Point(p_pos.x, far_corner.y - B), Point(0, H - B));
	corner(R, B, Point(far_corner.x - R, far_corner.y - B), Point(W - R, H - B));
	// The stretch between the corners: a box 30 wide with side margins of 5 leaves 20, filled by
	// tiles of 6, 6, 6 and 2. In a box smaller than its margins this goes negative, and the tiling
	// then returns without drawing.
	const int inner_w = p_size.width - L - R, inner_h = p_size.height - T - B;
	tiled(CW, T, Rect(Point(p_pos.x + L, p_pos.y), Size(inner_w, T)), Point(L, 0));
	tiled(CW, B, Rect(Point(p_pos.x + L, far_corner.y - B), Size(inner_w, B)), Point(L, H - B));
	tiled(L, CH, Rect(Point(p_pos.x, p_pos.y + T), Size(L, inner_h)), Point(0, T));
	tiled(R, CH, Rect(Point(far_corner.x - R, p_pos.y + T), Size(R, inner_h)), Point(W - R, T));
	tiled(CW, CH, Rect(Point(p_pos.x + L, p_pos.y + T), Size(inner_w, inner_h)), Point(L, T));
}

int Painter::get_stylebox_margin(const StyleBox &p_stylebox, Margin p_margin) {
	// Margin accepts any int, so the side is checked before it indexes the arrays.
	ERR_FAIL_INDEX_V(p_margin, 4, 0);
	// A margin of zero or more is an explicit setting and wins, even at 0; a negative one means it
	// follows from the box's mode, as the flat border width or the bitmap margin.
	if (p_stylebox.margins[p_margin] >= 0)
		return p_stylebox.margins[p_margin];
	switch (p_stylebox.mode) {
		case StyleBox::MODE_FLAT:
			return MAX(p_stylebox.flat.margin, 0);
		case StyleBox::MODE_FLAT_BITMAP:
		case StyleBox::MODE_BITMAP:
			return MAX(p_stylebox.bitmap_margins[p_margin], 0);
		default:
			return 0;
	}
}

// Where content starts inside the box, relative to its top-left corner.
Point Painter::get_stylebox_offset(const StyleBox &p_stylebox) {
	return Point(get_stylebox_margin(p_stylebox, MARGIN_LEFT), get_stylebox_margin(p_stylebox, MARGIN_TOP));
}

Size Painter::get_stylebox_min_size(const StyleBox &p_stylebox, bool p_include_center) {
	Size size(get_stylebox_margin(p_stylebox, MARGIN_LEFT) + get_stylebox_margin(p_stylebox, MARGIN_RIGHT),
			get_stylebox_margin(p_stylebox, MARGIN_TOP) + get_stylebox_margin(p_stylebox, MARGIN_BOTTOM));
	// Only MODE_BITMAP adds its middle part. A 16 pixel wide bitmap with bitmap margins of 5 adds
	// 6, which gives 16 when the content margins follow the bitmap's.
	if (p_include_center && p_stylebox.mode == StyleBox::MODE_BITMAP) {
		const Size bitmap = is_bitmap_valid(p_stylebox.bitmap) ? get_bitmap_size(p_stylebox.bitmap) : Size();
		const int *m = p_stylebox.bitmap_margins;
		size += Size(bitmap.width - m[MARGIN_RIGHT] - m[MARGIN_LEFT], bitmap.height - m[MARGIN_BOTTOM] - m[MARGIN_TOP]);
	}
	return size;
}

/* Fonts and text */

bool Painter::is_font_valid(int p_font) {
	// Order matters: the private record and the range must hold before the slot is read. Callers
	// may therefore pass any number, INVALID_FONT_ID included.
	return p && p_font >= 0 && p_font < PainterPrivate::MAX_FONTS && p->fonts[p_font].valid;
}

const PainterPrivate::FontChar *Painter::find_char(int p_font, CharType p_char) const {
	// Does no checking of its own; the font must have passed is_font_valid first.
	return p->fonts[p_font].find(p_char);
}

// Takes the first unused slot and returns its index as the font's number, or INVALID_FONT_ID when
// all are taken. Slots are reused, so the number of an erased font can later name another one.
int Painter::create_font(int p_height, int p_ascent) {
	ERR_FAIL_COND_V(!p, INVALID_FONT_ID);
	for (int i = 0; i < PainterPrivate::MAX_FONTS; i++) {
		PainterPrivate::Font &font = p->fonts[i];
		if (font.valid)
			continue;
		font.clear();
		font.valid = true;
		font.height = p_height;
		font.ascent = p_ascent;
		return i;
	}
	return INVALID_FONT_ID;
}

void Painter::erase_font(int p_font) {
	// Only the glyph records go; their bitmaps stay with the painter.
	if (is_font_valid(p_font))
		p->fonts[p_font].clear();
}

void Painter::erase_font_and_bitmaps(int p_font) {
	if (!is_font_valid(p_font))
		return;
	PainterPrivate::Font &font = p->fonts[p_font];
	for (const PainterPrivate::FontChar *head : font.chars) {
		for (const PainterPrivate::FontChar *c = head; c; c = c->next) {
			// Glyphs sharing an atlas: the first removal makes the rest invalid.
			if (is_bitmap_valid(c->bitmap))
				remove_bitmap(c->bitmap);
		}
	}
	// Comes last because the loop above still reads the glyph nodes that this frees.
	font.clear();
}

// Adds a glyph, or overwrites the existing one in place, so a character has at most one record in
// a font. The bitmap is referred to by number and not copied.
void Painter::font_add_char(int p_font, CharType p_char, int p_bitmap, const Rect &p_rect, int p_v_ofs) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid font");
		return;
	}
	if (!is_bitmap_valid(p_bitmap)) {
		GUI_PRINT_ERROR("Invalid bitmap");
		return;
	}
	PainterPrivate::Font &font = p->fonts[p_font];
	PainterPrivate::FontChar *glyph = const_cast<PainterPrivate::FontChar *>(font.find(p_char));
	if (!glyph) {
		glyph = memnew(PainterPrivate::FontChar);
		// Returns before anything is linked, so a failed allocation leaves the font unchanged.
		ERR_FAIL_COND(!glyph);
		glyph->character = p_char;
		PainterPrivate::FontChar *&head = font.chars[p_char & (PainterPrivate::FONT_BUCKETS - 1)];
		glyph->next = head;
		head = glyph;
	}
	glyph->bitmap = p_bitmap;
	glyph->rect = p_rect;
	glyph->v_ofs = p_v_ofs;
	LayoutGeneration::advance(); // text widths change
}

int Painter::get_font_height(int p_font) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return -1;
	}
	return p->fonts[p_font].height;
}

int Painter::get_font_ascent(int p_font) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return -1;
	}
	return p->fonts[p_font].ascent;
}

int Painter::get_font_descent(int p_font) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return -1;
	}
	return p->fonts[p_font].height - p->fonts[p_font].ascent;
}

int Painter::get_font_char_width(int p_font, CharType p_char) {
	if (!is_font_valid(p_font))
		return -1;
	const PainterPrivate::FontChar *glyph = find_char(p_font, p_char);
	// A character the font lacks is 0 wide, while an invalid font gives -1 without a report.
	return glyph ? glyph->rect.size.width : 0;
}

// Sums the glyph widths with no kerning; missing characters add nothing, matching how draw_text
// skips them.
int Painter::get_font_string_width(int p_font, const String &p_text) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return 0;
	}
	int width = 0;
	for (int i = 0; i < p_text.length(); i++) {
		const PainterPrivate::FontChar *glyph = find_char(p_font, p_text[i]);
		if (glyph)
			width += glyph->rect.size.width;
	}
	return width;
}

// p_pos.y is the baseline. With a baseline of 100, an ascent of 12 and a vertical offset of 3, the
// glyph's top is at 91.
void Painter::draw_char(int p_font, const Point &p_pos, CharType p_char, const Color &p_color) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return;
	}
	const PainterPrivate::FontChar *glyph = find_char(p_font, p_char);
	if (glyph)
		draw_bitmap(glyph->bitmap, Point(p_pos.x, p_pos.y - p->fonts[p_font].ascent + glyph->v_ofs), glyph->rect, p_color);
}

void Painter::draw_text(int p_font, const Point &p_pos, const String &p_text, const Color &p_color, int p_limit) {
	// Text runs to the right unless a direction is given.
	draw_text(p_font, p_pos, p_text, RIGHT, p_color, p_limit);
}

void Painter::draw_text(int p_font, const Point &p_pos, const String &p_text, Direction p_dir, const Color &p_color, int p_limit) {
	if (!is_font_valid(p_font)) {
		GUI_PRINT_ERROR("Invalid Font");
		return;
	}
	const int ascent = p->fonts[p_font].ascent;
	// The distance already covered along the text direction; it grows by glyph width for downward
	// text too, since the glyphs are turned.
	int pen = 0;
	for (int i = 0; i < p_text.length(); i++) {
		const PainterPrivate::FontChar *glyph = find_char(p_font, p_text[i]);
		if (!glyph)
			continue;
		const Rect &rect = glyph->rect;
		// Only whole glyphs are drawn, and the text ends at the first that does not fit: with a
		// limit of 20 and glyphs 8 wide, two are drawn, as a third would reach 24. A negative
		// limit means none.
		if (p_limit >= 0 && pen + rect.size.width > p_limit)
			break;
		if (p_dir == RIGHT)
			draw_bitmap(glyph->bitmap, Point(p_pos.x + pen, p_pos.y - ascent + glyph->v_ofs), rect, p_color);
		else if (p_dir == DOWN)
			draw_bitmap(glyph->bitmap, Point(p_pos.x - rect.size.height + ascent - glyph->v_ofs, p_pos.y + pen), rect, DOWN, p_color);
		else
			GUI_PRINT_ERROR("Only drawing text right and down is supported as for now");
		pen += rect.size.width;
	}
}

/* XPM decoding */

namespace {

enum {
	XPM_MAX_COLORS = 32766,
	XPM_MAX_CHARS_PER_PIXEL = 5,
	XPM_MAX_SIDE = 4096 // the largest image the engine makes
};

struct XPMColor {
	char key[XPM_MAX_CHARS_PER_PIXEL] = {};
	Color color;
	int alpha = 255;
};

const char *skip_blanks(const char *p_text) {
	while (*p_text == ' ' || *p_text == '\t')
		p_text++;
	return p_text;
}

// The colour after an entry's key: "c #RRGGBB" (missing digits count as 0),
// magenta meaning transparent; anything else is opaque black.
void parse_xpm_color(const char *p_text, XPMColor &r_entry, bool &r_transparent) {
	const char *c = skip_blanks(p_text);
	if (*c != 'c')
		return;
	c = skip_blanks(c + 1);
	if (*c != '#')
		return;
	c++;
	int nibbles[6] = {};
	// Stops at the first character that is no hex digit; "#FF8" fills 15, 15, 8 and leaves zeros,
	// which gives red 255, green 128, blue 0.
	for (int i = 0; i < 6 && hex_digit_value(c[i]) >= 0; i++)
		nibbles[i] = hex_digit_value(c[i]);
	const Color color(nibbles[0] * 16 + nibbles[1], nibbles[2] * 16 + nibbles[3], nibbles[4] * 16 + nibbles[5]);
	if (color.r == 255 && color.g == 0 && color.b == 255) {
		r_entry.alpha = 0;
		r_transparent = true;
		return;
	}
	r_entry.color = color;
}

// Whether line p_line exists and holds at least p_chars characters.
bool xpm_line_has(const char *const *p_lines, int p_line, size_t p_chars) {
	// The length scan stops at p_chars, so a long line is not read to its end.
	return p_lines[p_line] && strnlen(p_lines[p_line], p_chars) >= p_chars;
}

} // namespace

int Painter::load_xpm(const char *const *p_lines, int p_line_count) {
	if (!p_lines || p_line_count < 1 || !p_lines[0]) {
		GUI_PRINT_ERROR("XPM data has no values line");
		return INVALID_BITMAP_ID;
	}
	String values = p_lines[0];
	values.replace("\t", " ");
	const int width = values.get_slice(" ", 0).to_int();
	const int height = values.get_slice(" ", 1).to_int();
	const int colors = values.get_slice(" ", 2).to_int();
	const int chars_per_pixel = values.get_slice(" ", 3).to_int();

	if (colors > XPM_MAX_COLORS) {
		GUI_PRINT_ERROR("XPM data wth colors > 32766 not supported");
		return INVALID_BITMAP_ID;
	}
	if (chars_per_pixel > XPM_MAX_CHARS_PER_PIXEL) {
		GUI_PRINT_ERROR("XPM data with characters per pixel > 5 ");
		return INVALID_BITMAP_ID;
	}
	if (width > 32767) {
		GUI_PRINT_ERROR("Image width > 32767 pixels for data\n");
		return INVALID_BITMAP_ID;
	}
	if (height > 32767) {
		GUI_PRINT_ERROR("Image height > 32767 pixels for data\n");
		return INVALID_BITMAP_ID;
	}
	// An image without colours is refused without a report, unlike the other failures.
	if (colors <= 0)
		return INVALID_BITMAP_ID;
	// These bounds also keep the arithmetic below small: a row has at most 4096 x 5 = 20480
	// characters.
	if (width < 1 || height < 1 || width > XPM_MAX_SIDE || height > XPM_MAX_SIDE || chars_per_pixel < 1) {
		GUI_PRINT_ERROR("XPM image size or characters per pixel out of range");
		return INVALID_BITMAP_ID;
	}
	// Everything is checked before anything is made: nothing is read past
	// the lines given, and a refused image leaves no bitmap behind.
	if (p_line_count - 1 - colors < height) {
		GUI_PRINT_ERROR("XPM data is missing lines");
		return INVALID_BITMAP_ID;
	}
	// Each colour line must hold its whole key, because the key is copied by length and the colour
	// is parsed from the character right after it.
	for (int i = 1; i <= colors; i++) {
		if (!xpm_line_has(p_lines, i, chars_per_pixel)) {
			GUI_PRINT_ERROR("XPM color line shorter than its key");
			return INVALID_BITMAP_ID;
		}
	}
	const size_t row_chars = size_t(width) * chars_per_pixel;
	for (int y = 0; y < height; y++) {
		if (!xpm_line_has(p_lines, 1 + colors + y, row_chars)) {
			GUI_PRINT_ERROR("XPM pixel row shorter than width x characters per pixel");
			return INVALID_BITMAP_ID;
		}
	}

	XPMColor *table = memnew_arr(XPMColor, colors);
	ERR_FAIL_COND_V(!table, INVALID_BITMAP_ID);
	bool transparent = false;
	for (int i = 0; i < colors; i++) {
		// A key of the maximum length fills the array with no terminator, which is why keys are
		// compared with memcmp and not as strings.
		memcpy(table[i].key, p_lines[1 + i], chars_per_pixel);
		parse_xpm_color(p_lines[1 + i] + chars_per_pixel, table[i], transparent);
	}

	// Made only after all colours are parsed, since the flag for transparency must be known at
	// creation.
	const int bitmap = create_bitmap(Size(width, height), MODE_PIXMAP, transparent);
	if (bitmap >= 0) {
		// A pixel whose key is not in the table gets this default entry, opaque black.
		const XPMColor unmatched;
		for (int y = 0; y < height; y++) {
			const char *row = p_lines[1 + colors + y];
			for (int x = 0; x < width; x++) {
				const char *key = row + size_t(x) * chars_per_pixel;
				const XPMColor *entry = &unmatched;
				// A linear search, so the first of two entries with the same key wins, and the
				// cost per pixel grows with the number of colours.
				for (int i = 0; i < colors; i++) {
					if (memcmp(table[i].key, key, chars_per_pixel) == 0) {
						entry = &table[i];
						break;
					}
				}
				set_bitmap_pixel(bitmap, Point(x, y), entry->color, entry->alpha);
			}
		}
	}
	// Reached also when the bitmap could not be made, so the table is freed either way and the
	// failed number is returned.
	memdelete_arr(table);
	return bitmap;
}

/* Life cycle */

Painter::Painter() {
	// The record can be missing if allocation fails, which is why the stack methods and
	// is_font_valid test p.
	p = memnew(PainterPrivate);
}

Painter::~Painter() {
	script_detach(this);
	if (!p)
		return;
	// The glyph nodes belong to the slots and are freed before the record that holds them.
	for (PainterPrivate::Font &font : p->fonts)
		font.clear();
	memdelete(p);
}

} // namespace GUI
