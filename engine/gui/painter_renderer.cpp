// the GUI painter that draws through the engine's renderer
#include "gui/painter_renderer.h"

#include "fileio/image_loader.h"
#include "gui/builtin_resources.h"
#include "os/memory.h"
#include "render/renderer.h"

using GUI::Point;
using GUI::Rect;
using GUI::Size;

// The smallest power of two not below p_value (0 for 0).
static int next_power_of_2(int p_value) {
	// Negative input gives 0 too, but the callers here pass only sizes that is_image_size has
	// accepted, so they ask for 1 or more.
	if (p_value <= 0)
		return 0;
	// Doubling stops at the first power that is not below the value: 100 gives 128, while 128
	// stays 128.
	int power = 1;
	while (power < p_value)
		power <<= 1;
	return power;
}

// create_bitmap and create_bitmap_from_image ask this before they touch the renderer, so neither
// an empty size nor one beyond the engine's image limits reaches next_power_of_2 or a texture.
static bool is_image_size(const Size &p_size) {
	return p_size.width >= 1 && p_size.height >= 1 && p_size.width <= Image::MAX_WIDTH && p_size.height <= Image::MAX_HEIGHT;
}

static ::Color engine_color(const GUI::Color &p_color) {
	return ::Color(p_color.r, p_color.g, p_color.b, p_color.a);
}

/* Clipping and primitives */

Rect PainterRenderer::to_display(const Rect &p_rect) const {
	// The move comes first because local_rect lies in display pixels while p_rect is relative to
	// it. With local_rect at (100, 50) sized 200 x 100, a 20 x 20 rectangle at (190, 10) moves to
	// (290, 60) and is cut to 10 x 20, since local_rect ends at x 300.
	Rect rect = Rect(p_rect.pos + local_rect.pos, p_rect.size).clip(local_rect).clip(Rect(Point(), screen_size));
	// Compared after the move, so clip_rect is in display pixels and not relative to local_rect.
	if (clip_enabled)
		rect = rect.clip(clip_rect);
	return rect;
}

void PainterRenderer::set_clip_rect(bool p_enabled, const Rect &p_rect) {
	clip_enabled = p_enabled;
	clip_rect = p_rect;
}

void PainterRenderer::draw_rect(const Point &p_pos, const Size &p_size, const GUI::Color &p_color) {
	if (p_size.width < 1 || p_size.height < 1)
		return;
	// The outline is four one-pixel fills, each clipped on its own: an edge outside the clip
	// vanishes instead of moving in to the clip's border.
	draw_fill_rect(p_pos, Size(p_size.width, 1), p_color);
	// The last row belongs to the rectangle, hence the - 1: at y 10 with height 5 it is row 14.
	draw_fill_rect(Point(p_pos.x, p_pos.y + p_size.height - 1), Size(p_size.width, 1), p_color);
	draw_fill_rect(p_pos, Size(1, p_size.height), p_color);
	draw_fill_rect(Point(p_pos.x + p_size.width - 1, p_pos.y), Size(1, p_size.height), p_color);
}

// Leaves the current texture as it is: fills are drawn with whatever the
// last bitmap made current.
void PainterRenderer::draw_fill_rect(const Point &p_pos, const Size &p_size, const GUI::Color &p_color) {
	const Rect rect = to_display(Rect(p_pos, p_size));
	if (rect.size.width < 1 || rect.size.height < 1)
		return;
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	const float x = rect.pos.x, y = rect.pos.y, w = rect.size.width, h = rect.size.height;
	// Corners are pixel edges, so the far side is x + w without a - 1. They run down the left side
	// first, the opposite way round to draw_bitmap's, so face culling would drop one of the two
	// kinds.
	const Vector3 vertices[4] = { Vector3(x, y, 0), Vector3(x, y + h, 0), Vector3(x + w, y + h, 0), Vector3(x + w, y, 0) };
	const ::Color color = engine_color(p_color);
	const ::Color colors[4] = { color, color, color, color };
	renderer->render_primitive(4, vertices, nullptr, nullptr, colors, nullptr);
}

void PainterRenderer::draw_bitmap(int p_bitmap, const Point &p_pos, const Rect &p_source, const GUI::Color &p_color) {
	ERR_FAIL_COND(!is_bitmap_valid(p_bitmap));
	const Rect rect = to_display(Rect(p_pos, p_source.size));
	if (rect.size.width < 1 || rect.size.height < 1)
		return;
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND(!renderer);
	const IRef<Texture> &texture = bitmaps[p_bitmap].texture;
	// What the clip cut away on the left and top moves the source with it.
	const float sx = p_source.pos.x + rect.pos.x - local_rect.pos.x - p_pos.x;
	// Example: with local_rect at y 100, p_pos.y 10 and a clip that starts at y 115, the piece
	// begins at 115 instead of 110, so sy is the source's y plus 5.
	const float sy = p_source.pos.y + rect.pos.y - local_rect.pos.y - p_pos.y;
	// Texture coordinates are fractions of the texture, not of the bitmap, which may be smaller:
	// the right edge of a 100 pixel wide bitmap in a 128 texel wide texture is at 100 / 128 =
	// 0.78125.
	const float tw = texture->get_width(), th = texture->get_height();
	const float left = sx / tw, top = sy / th, right = (sx + rect.size.width) / tw, bottom = (sy + rect.size.height) / th;
	const float x = rect.pos.x, y = rect.pos.y, w = rect.size.width, h = rect.size.height;
	const Vector3 vertices[4] = { Vector3(x, y, 0), Vector3(x + w, y, 0), Vector3(x + w, y + h, 0), Vector3(x, y + h, 0) };
	const float uvs[8] = { left, top, right, top, right, bottom, left, bottom };
	const ::Color color = engine_color(p_color);
	const ::Color colors[4] = { color, color, color, color };
	// The texture has to be current before the primitive is issued, and it remains current after
	// this call.
	renderer->render_primitive_change_texture(texture);
	renderer->render_primitive(4, vertices, nullptr, nullptr, colors, uvs);
}

void PainterRenderer::draw_bitmap(int p_bitmap, const Point &p_pos, const GUI::Color &p_color) {
	// Checked here as well as in the overload called below, because the id indexes the table in
	// the very next statement.
	ERR_FAIL_COND(!is_bitmap_valid(p_bitmap));
	draw_bitmap(p_bitmap, p_pos, Rect(Point(), bitmaps[p_bitmap].size), p_color);
}

void PainterRenderer::draw_bitmap(int, const Point &, const Rect &, GUI::Direction, const GUI::Color &) {
	ERR_FAIL();
}

void PainterRenderer::draw_bitmap(int, const Point &, GUI::Direction, const GUI::Color &) {
	ERR_FAIL();
}

void PainterRenderer::draw_tiled_bitmap(int p_bitmap, const Rect &p_dest, const Point &p_origin, const GUI::Color &p_color) {
	ERR_FAIL_COND(!is_bitmap_valid(p_bitmap));
	// The base class's tiling over the whole bitmap; it draws nothing for a
	// bitmap or a destination without area.
	draw_tiled_bitmap_region(p_bitmap, Rect(Point(), bitmaps[p_bitmap].size), p_dest, p_origin, p_color);
}

// Goes through draw_bitmap, so p_pos is relative to the local rectangle and the clip set last
// still applies. The hotspot is subtracted to put that pixel on p_pos: position (50, 40) with
// hotspot (3, 2) draws from (47, 38).
void PainterRenderer::draw_cursor(const Point &p_pos) {
	if (!cursor_visible)
		return;
	const GUI::Color white(255);
	// Asked at every draw, so a custom cursor whose entry has been emptied gives way to the
	// default one.
	if (is_bitmap_valid(cursor_bitmap))
		draw_bitmap(cursor_bitmap, p_pos - cursor_hotspot, white);
	else
		draw_bitmap(default_cursor_bitmap, p_pos - default_cursor_hotspot, white);
}

void PainterRenderer::set_default_cursor_bitmap(int p_bitmap, const Point &p_hotspot) {
	if (p_bitmap == GUI::INVALID_BITMAP_ID) {
		// 1 is the arrow's id because the constructor loads it right after the font atlas;
		// changing that order means changing this number and the default in the header.
		default_cursor_bitmap = 1;
		default_cursor_hotspot = Point();
		return;
	}
	default_cursor_bitmap = p_bitmap;
	default_cursor_hotspot = p_hotspot;
}

void PainterRenderer::set_cursor_bitmap(int p_bitmap, const Point &p_hotspot) {
	cursor_bitmap = p_bitmap;
	cursor_hotspot = p_hotspot;
}

/* The bitmap table */

bool PainterRenderer::is_bitmap_valid(int p_bitmap) {
	// The invalid id is an ordinary way to say "no bitmap" and gets a quiet false; other ids
	// outside the table are reported.
	if (p_bitmap == GUI::INVALID_BITMAP_ID)
		return false;
	ERR_FAIL_INDEX_V(p_bitmap, MAX_BITMAPS, false);
	return bitmaps && !bitmaps[p_bitmap].texture.is_null();
}

Size PainterRenderer::get_bitmap_size(int p_bitmap) {
	// Spells the tests out instead of calling is_bitmap_valid, so an id outside the table gives an
	// empty size without a report.
	if (p_bitmap < 0 || p_bitmap >= MAX_BITMAPS || !bitmaps || bitmaps[p_bitmap].texture.is_null())
		return Size();
	return bitmaps[p_bitmap].size;
}

void PainterRenderer::remove_bitmap(int p_bitmap) {
	ERR_FAIL_COND(!is_bitmap_valid( p_bitmap ));
	// Drops only this entry's hold on the texture; entries that load_bitmap copied from it keep
	// theirs and stay valid.
	bitmaps[p_bitmap] = BitmapEntry();
	// Keeps bitmaps_end one past the last entry in use, stepping over older holes too: with 0, 1
	// and 4 in use it is 5, and removing 4 takes it back to 2.
	while (bitmaps_end > 0 && bitmaps[bitmaps_end - 1].texture.is_null())
		bitmaps_end--;
}

int PainterRenderer::find_free_entry() const {
	// Holes below bitmaps_end are filled before the used part grows, which yields the lowest free
	// id. Nothing is reserved: until a texture is stored in the entry, the next call returns the
	// same id.
	for (int i = 0; bitmaps && i < bitmaps_end; i++) {
		if (bitmaps[i].texture.is_null())
			return i;
	}
	return bitmaps && bitmaps_end < MAX_BITMAPS ? bitmaps_end : GUI::INVALID_BITMAP_ID;
}

int PainterRenderer::create_bitmap_from_texture(const IRef<Texture> &p_texture, const Size &p_size, const String &p_path) {
	ERR_FAIL_COND_V(p_texture.is_null(), GUI::INVALID_BITMAP_ID);
	const int id = find_free_entry();
	if (id == GUI::INVALID_BITMAP_ID) {
		ERR_PRINT("Bitmap array full!");
		return GUI::INVALID_BITMAP_ID;
	}
	BitmapEntry &entry = bitmaps[id];
	entry_taken(id);
	entry.texture = p_texture;
	// Each side is decided on its own: Size(-1, 20) on a 64 x 32 texture gives a 64 x 20 bitmap.
	entry.size = Size(p_size.width < 0 ? p_texture->get_width() : p_size.width, p_size.height < 0 ? p_texture->get_height() : p_size.height);
	entry.path = p_path;
	return id;
}

int PainterRenderer::create_bitmap_from_image(const Image &p_image, const String &p_path) {
	const Size size(p_image.get_width(), p_image.get_height());
	if (!is_image_size(size)) {
		ERR_PRINT("Bitmap size out of range");
		return GUI::INVALID_BITMAP_ID;
	}
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, GUI::INVALID_BITMAP_ID);
	Image copy = p_image;
	// Only the copy is enlarged, as p_image belongs to the caller: 100 x 60 becomes 128 x 64, and
	// an image already at powers of two skips the crop.
	if (next_power_of_2(size.width) != size.width || next_power_of_2(size.height) != size.height)
		copy.crop(next_power_of_2(size.width), next_power_of_2(size.height));
	IRef<Texture> texture = renderer->create_texture();
	ERR_FAIL_COND_V(texture.is_null(), GUI::INVALID_BITMAP_ID);
	Error err = texture->load(copy, p_image.get_format() == Image::FORMAT_GRAYSCALE ? int(Texture::FLAG_USE_GRAYSCALE_AS_INTENSITY) : 0);
	ERR_FAIL_COND_V(err != OK, GUI::INVALID_BITMAP_ID);
	// Passes the size from before the crop, so whole-bitmap draws leave out the padding.
	const int id = create_bitmap_from_texture(texture, size, String());
	// load_bitmap matches on this path later; without an entry there is nowhere to store it.
	if (id != GUI::INVALID_BITMAP_ID)
		bitmaps[id].path = p_path;
	return id;
}

int PainterRenderer::create_bitmap(const Size &p_size, GUI::BitmapMode, bool p_with_alpha) {
	if (!is_image_size(p_size)) {
		ERR_PRINT("Bitmap size out of range");
		return GUI::INVALID_BITMAP_ID;
	}
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, GUI::INVALID_BITMAP_ID);
	IRef<Texture> texture = renderer->create_texture();
	if (texture.is_null())
		return GUI::INVALID_BITMAP_ID;
	// The texture is rounded up to powers of two, while the entry made below records p_size as
	// asked.
	Error err = texture->create(next_power_of_2(p_size.width), next_power_of_2(p_size.height), p_with_alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB, Texture::FLAGS_DEFAULT);
	ERR_FAIL_COND_V(err, GUI::INVALID_BITMAP_ID);
	return create_bitmap_from_texture(texture, p_size, String());
}

// A grey image becomes an alpha mask: white, its grey as coverage.
static Image alpha_mask_of(const Image &p_grey) {
	Image mask(p_grey.get_width(), p_grey.get_height(), Image::FORMAT_GRAYSCALE_ALPHA);
	// A grey of 128 becomes white with alpha 128; red can stand for the grey because a grayscale
	// pixel has equal channels.
	for (int y = 0; y < p_grey.get_height(); y++) {
		for (int x = 0; x < p_grey.get_width(); x++)
			mask.put_pixel(x, y, ::Color(255, 255, 255, p_grey.get_pixel(x, y).r));
	}
	return mask;
}

int PainterRenderer::load_bitmap(const String &p_path) {
	// A file already in the table is not read again. Each call still returns an id of its own, to
	// be removed separately, but as the texture is shared, set_bitmap_pixel on one id shows in the
	// others.
	if (p_path.length() > 0) {
		for (int i = 0; bitmaps && i < bitmaps_end; i++) {
			if (bitmaps[i].texture.is_null() || !(bitmaps[i].path == p_path))
				continue;
			const int id = find_free_entry();
			if (id == GUI::INVALID_BITMAP_ID) {
				ERR_PRINT((String("Bitmap array full! ") + p_path).utf8().get_data());
				return GUI::INVALID_BITMAP_ID;
			}
			bitmaps[id] = bitmaps[i]; // shares the texture
			entry_taken(id);
			return id;
		}
	}
	Image image;
	Error err = ImageLoader::load_image(p_path, &image);
	if (err != OK)
		ERR_PRINT((String("can't load: ") + p_path).utf8().get_data());
	ERR_FAIL_COND_V(err != OK, GUI::INVALID_BITMAP_ID);
	// Both branches pass the path on, so the next load of this file finds the entry, with the mask
	// already made.
	if (image.get_format() == Image::FORMAT_GRAYSCALE)
		return create_bitmap_from_image(alpha_mask_of(image), p_path);
	return create_bitmap_from_image(image, p_path);
}

// The driver reads back the whole texture, so the texel is taken at its
// place in the copy; alpha is read too, or masks would lose their coverage.
GUI::Color PainterRenderer::get_bitmap_pixel(int p_bitmap, const Point &p_pos) {
	ERR_FAIL_COND_V(!is_bitmap_valid(p_bitmap), GUI::Color());
	const IRef<Texture> &texture = bitmaps[p_bitmap].texture;
	Image copy;
	Error err = texture->copy_area(p_pos.x, p_pos.y, 1, 1, copy, true);
	ERR_FAIL_COND_V(err != OK, GUI::Color());
	// A copy of one texel is read at its origin, whether the driver returned just the requested
	// area or the texture itself is 1 x 1.
	const bool whole = copy.get_width() > 1 || copy.get_height() > 1;
	const ::Color color = whole ? copy.get_pixel(p_pos.x, p_pos.y) : copy.get_pixel(0, 0);
	return GUI::Color(color.r, color.g, color.b, color.a);
}

void PainterRenderer::set_bitmap_pixel(int p_bitmap, const Point &p_pos, const GUI::Color &p_color, Uint8 p_alpha) {
	ERR_FAIL_COND(!is_bitmap_valid(p_bitmap));
	const IRef<Texture> &texture = bitmaps[p_bitmap].texture;
	// Built in the texture's own format, so the pasted pixel matches the texels around it.
	Image pixel(1, 1, Image::Format(texture->get_format()));
	// Coverage comes from p_alpha alone; p_color's own alpha is ignored.
	pixel.put_pixel(0, 0, ::Color(p_color.r, p_color.g, p_color.b, Uint8(p_alpha)));
	texture->paste_area(p_pos.x, p_pos.y, pixel);
}

/* Built-in resources */

int PainterRenderer::load_builtin_image(const Image &p_image) {
	Renderer *renderer = Renderer::get_singleton();
	ERR_FAIL_COND_V(!renderer, GUI::INVALID_BITMAP_ID);
	IRef<Texture> texture = renderer->create_texture();
	ERR_FAIL_COND_V(texture.is_null(), GUI::INVALID_BITMAP_ID);
	// No enlarging here, unlike create_bitmap_from_image: the built-in images must already have a
	// size the texture accepts.
	Error err = texture->load(p_image, Texture::FLAGS_DEFAULT);
	ERR_FAIL_COND_V(err != OK, GUI::INVALID_BITMAP_ID);
	return create_bitmap_from_texture(texture, Size(-1, -1), String());
}

void PainterRenderer::make_builtin_font() {
	const int atlas = load_builtin_image(GUI::BuiltinFont::make_atlas());
	// Created before the atlas is checked, so font 0 exists even when the atlas could not be
	// loaded.
	const int font = create_font(GUI::BuiltinFont::HEIGHT, GUI::BuiltinFont::ASCENT);
	if (atlas == GUI::INVALID_BITMAP_ID)
		return; // font 0 stays, without glyphs; the failure is reported
	GUI::BuiltinFont::Glyph glyphs[GUI::BuiltinFont::GLYPH_COUNT];
	GUI::BuiltinFont::get_glyphs(glyphs);
	for (const GUI::BuiltinFont::Glyph &glyph : glyphs)
		font_add_char(font, CharType(glyph.character), atlas, Rect(Point(glyph.x, glyph.y), Size(glyph.width, glyph.height)), glyph.v_ofs);
}

PainterRenderer::PainterRenderer() {
	// The whole table is allocated once and never moves, so references to entries stay good while
	// others are added.
	bitmaps = memnew_arr(BitmapEntry, MAX_BITMAPS);
	ERR_FAIL_COND(!bitmaps);
	// During construction virtual calls resolve to this class, so a subclass's
	// create_bitmap_from_texture is not used for the built-in bitmaps.
	make_builtin_font(); // bitmap 0 and font 0
	load_builtin_image(GUI::BuiltinCursor::make_image()); // bitmap 1
}

PainterRenderer::~PainterRenderer() {
	if (bitmaps)
		memdelete_arr(bitmaps);
}
