/*
 * Edits pictures pixel by pixel on a byte array whose layout follows the format. Both create
 * methods set the size only once the bytes are in place, so convert, resize and crop build a
 * second image, test has_size, fill it and assign it over this one; a failed build leaves the old
 * picture as it was. Pixel access goes through get_pixel and put_pixel, which check coordinates,
 * hold the data lock and translate between Color and the stored bytes.
 */
#include "types/image/image.h"

#include <cstring>

#include "types/dvector_lock.h"
#include "types/error_macros.h"

int Image::get_format_pixel_size(Format p_format) {
	switch (p_format) {
		case FORMAT_GRAYSCALE:
		case FORMAT_INDEXED:
		case FORMAT_INDEXED_ALPHA:
			return 1;
		case FORMAT_GRAYSCALE_ALPHA:
			return 2;
		case FORMAT_RGB:
			return 3;
		case FORMAT_RGBA:
			return 4;
	}
	return 0;
}

int Image::get_format_palette_size(Format p_format) {
	switch (p_format) {
		case FORMAT_INDEXED:
			return 256 * 3;
		case FORMAT_INDEXED_ALPHA:
			return 256 * 4;
		default:
			return 0;
	}
}

int Image::get_data_size(int p_width, int p_height, Format p_format) {
	ERR_FAIL_COND_V(p_width<0 || p_height<0, -1);
	// Widened before multiplying: 65536 by 65536 is 2^32, more than an int holds. A 4x4
	// FORMAT_INDEXED image needs 16 * 1 + 768 = 784 bytes.
	Sint64 pixels = Sint64(p_width) * p_height;
	int pixel_size = get_format_pixel_size(p_format);
	int palette_size = get_format_palette_size(p_format);
	ERR_FAIL_COND_V(size_overflows(pixels, pixel_size, palette_size), -1);
	return int(pixels * pixel_size + palette_size);
}

void Image::check_size(int p_width, int p_height, bool &r_ok) {
	r_ok = false;
	ERR_FAIL_COND(p_width<=0);
	ERR_FAIL_COND(p_height<=0);
	ERR_FAIL_COND(p_width>MAX_WIDTH);
	ERR_FAIL_COND(p_height>MAX_HEIGHT);
	r_ok = true;
}

void Image::check_create_size(Sint64 p_width, Sint64 p_height, bool &r_ok) {
	r_ok = false;
	ERR_FAIL_INDEX(p_width-1, MAX_WIDTH);
	ERR_FAIL_INDEX(p_height-1, MAX_HEIGHT);
	r_ok = true;
}

// A format a script passed as a number can be any value; an image never
// stores one outside the enumeration.
bool Image::is_format(Format p_format) {
	int format = int(p_format);
	ERR_FAIL_INDEX_V(format, FORMAT_COUNT, false);
	return true;
}

void Image::clear_size() {
	width = 0;
	height = 0;
	format = FORMAT_GRAYSCALE;
}

void Image::create(int p_width, int p_height, Format p_format) {
	// The format is checked first, so a number outside the enumeration does not reach the size
	// calculation; -1 then shares the failure path of a bad size or a failed allocation.
	int size = is_format(p_format) ? get_data_size(p_width, p_height, p_format) : -1;
	if (size < 0 || data.resize(size) != OK) {
		clear_size();
		data = DVector<Uint8>();
		return;
	}
	// A new image starts blank (all components 0), never with whatever the
	// pool's block held before.
	if (size > 0) {
		DVectorWriteLock<Uint8> pixels(data);
		if (pixels.ptr())
			memset(pixels.ptr(), 0, size);
	}
	width = p_width;
	height = p_height;
	format = p_format;
}

void Image::create(int p_width, int p_height, Format p_format, const DVector<Uint8> &p_data) {
	// Cleared before the checks, so an early return leaves size 0, for which get_pixel and
	// put_pixel refuse every coordinate.
	clear_size();
	if (!is_format(p_format))
		return;
	bool size_ok;
	check_create_size(p_width, p_height, size_ok);
	if (!size_ok)
		return;
	// Every later pixel access trusts the bytes to cover the whole image.
	bool short_data = p_data.size() < get_data_size(p_width, p_height, p_format);
	if (short_data)
		data = DVector<Uint8>();
	ERR_FAIL_COND(short_data);
	data = p_data;
	width = p_width;
	height = p_height;
	format = p_format;
}

Color Image::get_pixel(int p_x, int p_y) const {
	ERR_FAIL_INDEX_V(p_x, width, Color());
	ERR_FAIL_INDEX_V(p_y, height, Color());
	int pixel_size = get_format_pixel_size(format);
	Color color;
	data.read_lock();
	const Uint8 *r = data.read();
	if (r && pixel_size) {
		// Rows follow each other without padding: in a 4-wide RGB image, (1, 2) starts at byte (2
		// * 4 + 1) * 3 = 27. The offset fits an int because create accepted the total byte count
		// as one.
		const Uint8 *p = r + (p_y * width + p_x) * pixel_size;
		switch (format) {
			case FORMAT_GRAYSCALE_ALPHA:
				color = Color(p[0], p[0], p[0], p[1]);
				break;
			case FORMAT_RGB:
				color = Color(p[0], p[1], p[2]);
				break;
			case FORMAT_RGBA:
				color = Color(p[0], p[1], p[2], p[3]);
				break;
			default: // grey levels, or the palette index itself
				// Equal components survive a round trip, since put_pixel stores their mean: index
				// 7 comes back as (7 + 7 + 7) / 3 = 7.
				color = Color(p[0], p[0], p[0]);
		}
	}
	data.unlock();
	return color;
}

void Image::put_pixel(int p_x, int p_y, const Color &p_color) {
	ERR_FAIL_INDEX(p_x, width);
	ERR_FAIL_INDEX(p_y, height);
	int pixel_size = get_format_pixel_size(format);
	if (!pixel_size)
		return;
	data.write_lock();
	Uint8 *w = data.write();
	if (w) {
		Uint8 *p = w + (p_y * width + p_x) * pixel_size;
		switch (format) {
			case FORMAT_GRAYSCALE_ALPHA:
				p[0] = p_color.get_gray();
				p[1] = p_color.a;
				break;
			case FORMAT_RGB:
				p[0] = p_color.r;
				p[1] = p_color.g;
				p[2] = p_color.b;
				break;
			case FORMAT_RGBA:
				p[0] = p_color.r;
				p[1] = p_color.g;
				p[2] = p_color.b;
				p[3] = p_color.a;
				break;
			default:
				p[0] = p_color.get_gray();
		}
	}
	data.unlock();
}

void Image::convert(Format p_format) {
	Image converted(width, height, p_format);
	if (!converted.has_size(width, height))
		return;
	for (int x = 0; x < width; x++) {
		for (int y = 0; y < height; y++)
			converted.put_pixel(x, y, get_pixel(x, y));
	}
	*this = converted;
}

static Uint8 blend_component(Uint8 p_c00, Uint8 p_c10, Uint8 p_c01, float p_ax, float p_ay) {
	// The mean of the horizontal and the vertical interpolation; the
	// diagonal neighbour is not used.
	float v = ((p_c00 + (p_c10 - p_c00) * p_ax) + (p_c00 + (p_c01 - p_c00) * p_ay)) * 0.5f;
	// For 100, 200 and 50 with both fractions 0.5, the two interpolations give 150 and 75; their
	// mean, 112.5, is cut to 112.
	return Uint8(CLAMP(v, 0.0f, 255.0f));
}

// Maps a target pixel back to a fractional source position: from width 4 to 8, column 3 gives 1.5,
// so columns 1 and 2 are blended at 0.5. Target sizes must be above 0.
Color Image::interpolate_bilinear(int p_x, int p_y, int p_width, int p_height) const {
	float fx = float(width) * p_x / p_width;
	float fy = float(height) * p_y / p_height;
	int ix = int(fx);
	int iy = int(fy);
	float ax = fx - ix;
	float ay = fy - iy;
	Color c00 = get_pixel(ix, iy);
	// At the last column or row the next pixel would lie outside, so the edge pixel stands in for
	// it.
	Color c10 = get_pixel(MIN(ix + 1, width - 1), iy);
	Color c01 = get_pixel(ix, MIN(iy + 1, height - 1));
	return Color(blend_component(c00.r, c10.r, c01.r, ax, ay), blend_component(c00.g, c10.g, c01.g, ax, ay),
			blend_component(c00.b, c10.b, c01.b, ax, ay), blend_component(c00.a, c10.a, c01.a, ax, ay));
}

void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
	bool size_ok;
	check_size(p_width, p_height, size_ok);
	if (!size_ok || has_size(p_width, p_height))
		return;
	if (format == FORMAT_INDEXED)
		p_interpolation = INTERPOLATE_NEAREST; // indices do not blend
	Image resized(p_width, p_height, format);
	if (!resized.has_size(p_width, p_height))
		return;
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			switch (p_interpolation) {
				case INTERPOLATE_NEAREST:
					// Truncating division keeps the source column below width: from 4 to 8, column
					// 7 gives 28 / 8 = 3. The products are widened because create accepts sides
					// above MAX_WIDTH.
					resized.put_pixel(x, y, get_pixel(int(Sint64(width) * x / p_width), int(Sint64(height) * y / p_height)));
					break;
				case INTERPOLATE_BILINEAR:
					resized.put_pixel(x, y, interpolate_bilinear(x, y, p_width, p_height));
					break;
			}
		}
	}
	*this = resized;
}

void Image::crop(int p_width, int p_height, bool p_centered) {
	bool size_ok;
	check_size(p_width, p_height, size_ok);
	if (!size_ok || has_size(p_width, p_height))
		return;
	Image cropped(p_width, p_height, format);
	if (!cropped.has_size(p_width, p_height))
		return;
	// A negative offset cuts and a positive one pads: 8 to 4 gives -2 and keeps columns 2..5,
	// while 4 to 8 gives 2 and adds two columns on each side.
	int ox = p_centered ? (p_width - width) / 2 : 0;
	int oy = p_centered ? (p_height - height) / 2 : 0;
	for (int y = 0; y < p_height; y++) {
		for (int x = 0; x < p_width; x++) {
			int sx = x - ox;
			int sy = y - oy;
			bool inside = sx >= 0 && sy >= 0 && sx < width && sy < height;
			cropped.put_pixel(x, y, inside ? get_pixel(sx, sy) : Color());
		}
	}
	*this = cropped;
}

void Image::flip_h() {
	// Stops at half the height, or the pairs would be swapped back. With 5 rows, 0 and 4, then 1
	// and 3, change places and row 2 stays.
	for (int y = 0; y < height / 2; y++) {
		int mirror = height - 1 - y;
		for (int x = 0; x < width; x++) {
			Color top = get_pixel(x, y);
			put_pixel(x, y, get_pixel(x, mirror));
			put_pixel(x, mirror, top);
		}
	}
}

void Image::make_mipmap(Image &p_dest) const {
	ERR_FAIL_COND(height<=1);
	ERR_FAIL_COND(width<=1);
	// Built apart: p_dest may be this image.
	Image mip(width / 2, height / 2, format);
	if (!mip.has_size(width / 2, height / 2))
		return;
	// An odd last column or row is left out: width 5 gives 2 and reads columns 0..3.
	for (int y = 0; y < mip.height; y++) {
		for (int x = 0; x < mip.width; x++) {
			Color c[4] = { get_pixel(2 * x, 2 * y), get_pixel(2 * x + 1, 2 * y), get_pixel(2 * x, 2 * y + 1), get_pixel(2 * x + 1, 2 * y + 1) };
			// The sums are ints, so four components of 255 reach 1020 without wrapping and shift
			// back to 255; fractions are dropped.
			mip.put_pixel(x, y, Color((c[0].r + c[1].r + c[2].r + c[3].r) >> 2, (c[0].g + c[1].g + c[2].g + c[3].g) >> 2,
										(c[0].b + c[1].b + c[2].b + c[3].b) >> 2, (c[0].a + c[1].a + c[2].a + c[3].a) >> 2));
		}
	}
	p_dest = mip;
}

void Image::make_normal_map(float p_bump_scale) {
	ERR_FAIL_COND(empty());
	Image normal_map(width, height, FORMAT_RGB);
	*this = normal_map;
}
