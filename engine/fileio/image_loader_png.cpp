/*
 * Decodes 8-bit PNG images through libpng into an Image. load_image settles who opens the file,
 * read_file checks the signature and connects libpng to the file through read_from_file, and
 * read_image reads the header, then the rows, into one pixel buffer. A libpng error jumps back to
 * the setjmp of read_info or read_rows, so the reading calls must stay inside those two. The
 * outcome returns as a ReadResult, which read_file turns into an Error after destroying the libpng
 * structures.
 */
#include "fileio/image_loader_png.h"

#include <csetjmp>
#include <cstring>

#include "os/memory.h"
#include "types/error_macros.h"

namespace {

const int SIGNATURE_SIZE = 8;

bool format_of_color_type(int p_color_type, Image::Format &r_format) {
	switch (p_color_type) {
		case PNG_COLOR_TYPE_GRAY:
			r_format = Image::FORMAT_GRAYSCALE;
			return true;
		case PNG_COLOR_TYPE_RGB:
			r_format = Image::FORMAT_RGB;
			return true;
		case PNG_COLOR_TYPE_PALETTE:
			r_format = Image::FORMAT_INDEXED;
			return true;
		case PNG_COLOR_TYPE_GRAY_ALPHA:
			r_format = Image::FORMAT_GRAYSCALE_ALPHA;
			return true;
		case PNG_COLOR_TYPE_RGB_ALPHA:
			r_format = Image::FORMAT_RGBA;
			return true;
	}
	return false;
}

} // namespace

void ImageLoader_PNG::error_jump(png_structp p_png, png_const_charp p_message) {
	png_longjmp(p_png, 1);
}

void ImageLoader_PNG::ignore_warning(png_structp p_png, png_const_charp p_message) {
}

png_structp ImageLoader_PNG::create_read_struct() {
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, error_jump, ignore_warning);
	if (png)
		png_set_user_limits(png, Image::MAX_WIDTH, Image::MAX_HEIGHT);
	return png;
}

// The jump points live in functions of their own that change no local
// after setjmp, so nothing is left stale when libpng jumps back.
bool ImageLoader_PNG::read_info(png_structp p_png, png_infop p_info) {
	if (setjmp(png_jmpbuf(p_png)))
		return false;
	png_read_info(p_png, p_info);
	// Must come before png_read_update_info fixes the row layout, so that png_read_image can merge
	// the passes of an interlaced image into full rows.
	png_set_interlace_handling(p_png);
	png_read_update_info(p_png, p_info);
	return true;
}

bool ImageLoader_PNG::read_rows(png_structp p_png, png_bytepp p_rows) {
	if (setjmp(png_jmpbuf(p_png)))
		return false;
	png_read_image(p_png, p_rows);
	return true;
}

ImageLoader_PNG::ReadResult ImageLoader_PNG::read_image(png_structp p_png, png_infop p_info, Image *r_image) {
	if (!read_info(p_png, p_info))
		return READ_DAMAGED;
	png_uint_32 width, height;
	int depth, color_type;
	png_get_IHDR(p_png, p_info, &width, &height, &depth, &color_type, nullptr, nullptr, nullptr);
	// libpng is asked for no expansion or reduction, so 1-, 2- and 4-bit images are refused here
	// just as 16-bit ones are.
	if (depth != 8)
		return READ_UNAVAILABLE_DEPTH;
	Image::Format format;
	if (!format_of_color_type(color_type, format))
		return READ_INVALID_TYPE;

	// The size is within Image's limits here (the read structure's limits),
	// so none of these products overflows.
	int pixel_bytes = int(png_get_rowbytes(p_png, p_info)) * int(height);
	// The palette bytes, if the format has any, follow the last row: an RGB image of 100 by 50 has
	// 300 * 50 = 15000 pixel bytes before them.
	int palette_size = Image::get_format_palette_size(format);
	DVector<Uint8> data;
	if (data.resize(pixel_bytes + palette_size) != OK)
		return READ_OUT_OF_MEMORY;
	png_bytep *rows = memnew_arr(png_bytep, int(height));
	if (!rows)
		return READ_OUT_OF_MEMORY;
	data.write_lock();
	Uint8 *pixels = data.write();
	// libpng writes png_get_rowbytes bytes through each row pointer, so this stride has to match
	// that: 3 * 100 = 300 for the RGB example.
	int row_size = Image::get_format_pixel_size(format) * int(width);
	for (png_uint_32 y = 0; y < height; y++)
		rows[y] = pixels + y * row_size;
	// The palette itself is not read.
	memset(pixels + pixel_bytes, 0, palette_size);
	// A libpng error ends inside read_rows, which then returns false, so the unlock and the
	// freeing below run on either outcome.
	bool complete = read_rows(p_png, rows);
	data.unlock();
	memdelete_arr(rows);
	if (!complete)
		return READ_DAMAGED;
	r_image->create(int(width), int(height), format, data);
	return READ_OK;
}

void ImageLoader_PNG::read_from_file(png_structp p_png, png_bytep r_data, png_size_t p_length) {
	FileSource *source = (FileSource *)png_get_io_ptr(p_png);
	// png_error does not return, so a request for more than is left stops before the file or the
	// count is touched.
	if (p_length > Uint64(source->remaining))
		png_error(p_png, "Read Error");
	source->file->get_buffer(r_data, int(p_length));
	source->remaining -= Sint64(p_length);
	if (source->file->eof_reached())
		png_error(p_png, "Read Error");
}

Error ImageLoader_PNG::read_file(FileAccess *p_file, Image *p_image) {
	Uint8 signature[SIGNATURE_SIZE];
	p_file->get_buffer(signature, SIGNATURE_SIZE);
	if (p_file->eof_reached() || png_sig_cmp(signature, 0, SIGNATURE_SIZE))
		return ERR_FILE_UNRECOGNIZED;

	png_structp png = create_read_struct();
	ERR_FAIL_COND_V(!png, ERR_OUT_OF_MEMORY);
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		ERR_PRINT("Out of Memory");
		return ERR_OUT_OF_MEMORY;
	}
	// The signature has been read already: a 100-byte file opened by load_image has 92 bytes left,
	// and libpng is told below to skip its own signature check.
	FileSource source = { p_file, MAX(Sint64(p_file->get_len()) - p_file->get_pos(), Sint64(0)) };
	png_set_read_fn(png, &source, read_from_file);
	png_set_sig_bytes(png, SIGNATURE_SIZE);
	ReadResult result = read_image(png, info, p_image);
	png_destroy_read_struct(&png, &info, nullptr);

	switch (result) {
		case READ_OK:
			return OK;
		case READ_UNAVAILABLE_DEPTH:
			ERR_PRINT("Unavailable Depth");
			return ERR_UNAVAILABLE;
		case READ_INVALID_TYPE:
			ERR_PRINT("INVALID PNG TYPE");
			return ERR_UNAVAILABLE;
		case READ_OUT_OF_MEMORY:
			return ERR_OUT_OF_MEMORY;
		case READ_DAMAGED:
			break;
	}
	return ERR_FILE_CORRUPT;
}

Error ImageLoader_PNG::load_image(String p_path, Image *p_image, FileAccess *p_file) {
	ERR_FAIL_COND_V(!p_file, ERR_INVALID_PARAMETER);
	bool open_here = !p_path.empty();
	if (open_here) {
		Error err = p_file->open(p_path, FileAccess::READ);
		ERR_FAIL_COND_V(err, err);
	}
	Error err = read_file(p_file, p_image);
	if (open_here)
		p_file->close();
	return err;
}
