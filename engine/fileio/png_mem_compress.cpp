#include "fileio/png_mem_compress.h"

#include <climits>
#include <csetjmp>
#include <cstring>

#include "fileio/image_loader_png.h"
#include "os/memory.h"
#include "types/error_macros.h"

namespace {

// What uncompress reads from: the input bytes and how far it has got.
struct PNGReadStream {
	const Uint8 *data;
	size_t data_len;
	size_t ofs;
};

bool png_color_type_of(Image::Format p_format, int &r_color_type) {
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE:
			r_color_type = PNG_COLOR_TYPE_GRAY;
			return true;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			r_color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
			return true;
		case Image::FORMAT_RGB:
			r_color_type = PNG_COLOR_TYPE_RGB;
			return true;
		case Image::FORMAT_RGBA:
			r_color_type = PNG_COLOR_TYPE_RGB_ALPHA;
			return true;
		default:
			return false;
	}
}

// Appends each block libpng writes to the output array.
void write_to_vector(png_structp p_png, png_bytep p_data, png_size_t p_length) {
	DVector<Uint8> *out = (DVector<Uint8> *)png_get_io_ptr(p_png);
	int old_size = out->size();
	if (p_length > size_t(INT_MAX - old_size) || out->resize(old_size + int(p_length)) != OK)
		png_error(p_png, "Write Error");
	out->write_lock();
	memcpy(out->write() + old_size, p_data, p_length);
	out->unlock();
}

void flush_nothing(png_structp p_png) {
}

// Sets r_ok to whether the stream still holds p_length bytes, and copies
// them to r_data when it does.
void read_block(PNGReadStream *_readstr, png_bytep r_data, size_t length, bool &r_ok) {
	r_ok = false;
	size_t len = _readstr->data_len;
	ERR_FAIL_COND((_readstr->ofs + length) > len);
	memcpy(r_data, _readstr->data + _readstr->ofs, length);
	_readstr->ofs += length;
	r_ok = true;
}

// A request past the end is refused through libpng's error path, so libpng
// never decodes bytes that were not supplied.
void read_from_vector(png_structp p_png, png_bytep r_data, png_size_t p_length) {
	bool ok;
	read_block((PNGReadStream *)png_get_io_ptr(p_png), r_data, p_length, ok);
	if (!ok)
		png_error(p_png, "Read Error");
}

// Writes the whole file under a jump point. Everything that must be undone
// after a libpng error is set up before setjmp and not changed after it.
bool write_png(png_structp p_png, png_infop p_info, const Image &p_image, int p_color_type, DVector<Uint8> *r_out) {
	int height = p_image.get_height();
	int row_size = p_image.get_width() * Image::get_format_pixel_size(p_image.get_format());
	DVector<Uint8> data = p_image.get_data();
	png_bytep *rows = height > 0 ? memnew_arr(png_bytep, height) : nullptr;
	if (height > 0 && !rows)
		return false;
	data.read_lock();
	// libpng copies each row before working on it: the pixels are only read.
	Uint8 *pixels = const_cast<Uint8 *>(data.read());
	for (int y = 0; y < height; y++)
		rows[y] = pixels + y * row_size;

	volatile bool written = false; // written after setjmp: a longjmp must not restore a stale register copy
	if (!setjmp(png_jmpbuf(p_png))) {
		png_set_write_fn(p_png, r_out, write_to_vector, flush_nothing);
		png_set_IHDR(p_png, p_info, p_image.get_width(), height, 8, p_color_type, PNG_INTERLACE_NONE,
				PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(p_png, p_info);
		png_write_image(p_png, rows);
		png_write_end(p_png, nullptr);
		written = true;
	}
	data.unlock();
	if (rows)
		memdelete_arr(rows);
	return written;
}

} // namespace

DVector<Uint8> PNG_MemCompress::compress(const Image &p_image) {
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ImageLoader_PNG::error_jump, ImageLoader_PNG::ignore_warning);
	if (!png) {
		ERR_PRINT("[write_png_file] png_create_write_struct failed");
		ERR_FAIL_V(DVector<Uint8>());
	}
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_write_struct(&png, nullptr);
		ERR_PRINT("[write_png_file] png_create_info_struct failed");
		ERR_FAIL_V(DVector<Uint8>());
	}
	int color_type;
	if (!png_color_type_of(p_image.get_format(), color_type)) {
		png_destroy_write_struct(&png, &info);
		ERR_FAIL_V(DVector<Uint8>());
	}
	DVector<Uint8> out;
	bool written = write_png(png, info, p_image, color_type, &out);
	png_destroy_write_struct(&png, &info);
	if (!written) {
		ERR_PRINT("[write_png_file] Error during init_io");
		ERR_FAIL_V(DVector<Uint8>());
	}
	return out;
}

Image PNG_MemCompress::uncompress(const DVector<Uint8> &p_data) {
	png_structp png = ImageLoader_PNG::create_read_struct();
	ERR_FAIL_COND_V(!png, Image(););
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		return Image();
	}
	p_data.read_lock();
	PNGReadStream stream = { p_data.read(), size_t(p_data.size()), 0 };
	png_set_read_fn(png, &stream, read_from_vector);
	Image image;
	ImageLoader_PNG::ReadResult result = ImageLoader_PNG::read_image(png, info, &image);
	p_data.unlock();
	png_destroy_read_struct(&png, &info, nullptr);
	if (result == ImageLoader_PNG::READ_INVALID_TYPE)
		ERR_PRINT("INVALID PNG TYPE");
	return image;
}
