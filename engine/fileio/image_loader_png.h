#ifndef IMAGE_LOADER_PNG_H
#define IMAGE_LOADER_PNG_H

#include <png.h>

#include "fileio/image_loader.h"

// PNG images of 8 bits per channel through libpng. Grey, grey and alpha,
// RGB and RGBA images load in the matching Image format; a palette image
// loads as FORMAT_INDEXED with its index bytes and a zeroed palette.
class ImageLoader_PNG : public ImageFormatLoader {
public:
	// How decoding a PNG stream ended, for each caller to report in its
	// own terms.
	enum ReadResult {
		READ_OK,
		READ_UNAVAILABLE_DEPTH, // not 8 bits per channel
		READ_INVALID_TYPE,
		READ_OUT_OF_MEMORY,
		READ_DAMAGED // libpng refused the stream (also: larger than an Image)
	};

	// A read structure whose errors return to the reader's own jump point
	// without printing, and which refuses sizes past Image's limits while
	// reading the header, before anything is allocated for the pixels.
	static png_structp create_read_struct();
	// libpng error and warning functions for every engine reader and
	// writer: an error goes back to the jump point (png_jmpbuf) that the
	// caller set, a warning is dropped; libpng prints nothing.
	static void error_jump(png_structp p_png, png_const_charp p_message);
	static void ignore_warning(png_structp p_png, png_const_charp p_message);
	// Reads the stream behind p_png (read function and signature state
	// already set) into r_image, which is changed only on READ_OK.
	static ReadResult read_image(png_structp p_png, png_infop p_info, Image *r_image);

	// With a path, opens p_file on it and closes it again; with an empty
	// path p_file is already open and stays so. ERR_FILE_UNRECOGNIZED when
	// the file does not start with the PNG signature, ERR_FILE_CORRUPT when
	// libpng refuses it.
	Error load_image(String p_path, Image *p_image, FileAccess *p_file) override;

private:
	// The read callback's source: a file and the bytes left in it.
	struct FileSource {
		FileAccess *file;
		Sint64 remaining;
	};

	static void read_from_file(png_structp p_png, png_bytep r_data, png_size_t p_length);
	static Error read_file(FileAccess *p_file, Image *p_image);
	static bool read_info(png_structp p_png, png_infop p_info);
	static bool read_rows(png_structp p_png, png_bytepp p_rows);
};

#endif
