#ifndef IMAGE_H
#define IMAGE_H

#include "types/dvector.h"
#include "types/math/color.h"

// In-memory picture. Pixels sit row by row from the top in a shared
// copy-on-write byte array, so copying an image is cheap and a write makes
// the writer's copy private. The two indexed formats keep their palette
// after the pixels; no operation here reads or writes it.
class Image {
public:
	enum Format {
		FORMAT_GRAYSCALE,
		FORMAT_GRAYSCALE_ALPHA,
		FORMAT_RGB,
		FORMAT_RGBA,
		FORMAT_INDEXED,
		FORMAT_INDEXED_ALPHA
	};
	static const int FORMAT_COUNT = FORMAT_INDEXED_ALPHA + 1;

	enum Interpolation {
		INTERPOLATE_NEAREST,
		INTERPOLATE_BILINEAR
	};

	enum {
		MAX_WIDTH = 4096,
		MAX_HEIGHT = 4096
	};

	// 0 for a format outside the list.
	static int get_format_pixel_size(Format p_format);
	// Palette bytes after the pixels.
	static int get_format_palette_size(Format p_format);

	// Sized for the format (new bytes as the array's resize leaves them).
	// Any width and height whose byte count fits an int.
	void create(int p_width, int p_height, Format p_format);
	// Shares p_data. Width and height must lie in 1..MAX; p_data must hold
	// at least the pixels and palette. Refused (reported) otherwise, which
	// leaves width, height and format 0, and for short data no bytes either.
	void create(int p_width, int p_height, Format p_format, const DVector<Uint8> &p_data);

	int get_width() const { return width; }
	int get_height() const { return height; }
	Format get_format() const { return format; }
	bool empty() const { return data.size() == 0; }
	DVector<Uint8> get_data() const { return data; }

	// Indexed formats answer the index itself as a grey level.
	Color get_pixel(int p_x, int p_y) const;
	// Grey and indexed formats store the colour's grey level.
	void put_pixel(int p_x, int p_y, const Color &p_color);

	void convert(Format p_format);
	// FORMAT_INDEXED always resizes with INTERPOLATE_NEAREST.
	void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
	// Keeps the top-left part, or the middle when centred; new pixels are
	// opaque black.
	void crop(int p_width, int p_height, bool p_centered = false);
	// Mirrors top to bottom.
	void flip_h();
	// p_dest becomes this image at half the size, each pixel the mean of a
	// 2x2 block.
	void make_mipmap(Image &p_dest) const;
	// Replaces the image by an RGB image of the same size; its pixels are
	// not computed and p_bump_scale is not used.
	void make_normal_map(float p_bump_scale = 1.0);

	Image() {}
	Image(int p_width, int p_height, Format p_format) { create(p_width, p_height, p_format); }
	Image(int p_width, int p_height, Format p_format, const DVector<Uint8> &p_data) { create(p_width, p_height, p_format, p_data); }

private:
	Format format = FORMAT_GRAYSCALE;
	DVector<Uint8> data;
	int width = 0;
	int height = 0;

	// Bytes of pixels and palette for the size and format; -1 (reported)
	// when negative or past INT_MAX.
	static int get_data_size(int p_width, int p_height, Format p_format);
	// Each sets r_ok to whether width and height lie in 1..MAX; the failed
	// check reports. The first is the form of resize and crop, the second
	// that of create (widened, so extreme arguments cannot overflow).
	static void check_size(int p_width, int p_height, bool &r_ok);
	static void check_create_size(Sint64 p_width, Sint64 p_height, bool &r_ok);
	// Whether p_format is one of the enumeration (reported when not).
	static bool is_format(Format p_format);
	// No size, no format; the bytes are left alone.
	void clear_size();
	// Whether this image was made at the size asked (a failed create leaves
	// it at size 0).
	bool has_size(int p_width, int p_height) const { return width == p_width && height == p_height; }
	Color interpolate_bilinear(int p_x, int p_y, int p_width, int p_height) const;
};

#endif
