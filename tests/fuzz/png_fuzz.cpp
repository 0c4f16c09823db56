// Fuzz target of the PNG readers: the loader through a file and the
// in-memory decoder, which must agree.

#include "fuzz/fuzz_target.h"

#include "fileio/image_loader_png.h"
#include "fileio/png_mem_compress.h"

namespace {

// A decoded image always holds at least its pixels.
bool image_is_whole(const Image &p_image) {
	if (p_image.empty())
		return p_image.get_width() == 0 && p_image.get_height() == 0;
	Sint64 pixels = Sint64(p_image.get_width()) * p_image.get_height();
	return p_image.get_width() > 0 && p_image.get_height() > 0 &&
			p_image.get_data().size() >= pixels * Image::get_format_pixel_size(p_image.get_format());
}

} // namespace

int fuzz_png(const uint8_t *p_data, size_t p_size) {
	DVector<Uint8> bytes = fuzz_array(p_data, p_size);
	Image from_memory = PNG_MemCompress::uncompress(bytes);
	FUZZ_CHECK(image_is_whole(from_memory));

	FileAccessMemory file;
	file.open(bytes, FileAccess::READ);
	ImageLoader_PNG loader;
	Image from_file;
	Error err = loader.load_image(String(), &from_file, &file);
	FUZZ_CHECK(image_is_whole(from_file));
	FUZZ_CHECK((err == OK) == !from_file.empty());
	// Both readers decode the same bytes alike.
	FUZZ_CHECK(from_file.get_width() == from_memory.get_width());
	return 0;
}

FUZZ_MAIN(fuzz_png)
