#ifndef IMAGE_LOADER_H
#define IMAGE_LOADER_H

#include "os/file_access.h"
#include "types/error_list.h"
#include "types/image/image.h"
#include "types/script_detach.h"
#include "types/string/ustring.h"

// Reads an image a scan line at a time. The engine has no implementation;
// scripts may supply one.
class ImageScanLineLoader {
public:
	virtual int get_width() = 0;
	virtual int get_height() = 0;
	// An Image::Format value.
	virtual int get_format() = 0;
	virtual bool get_scanline(Image *p_image, int &r_line) = 0;
	virtual ~ImageScanLineLoader() {}
};

// One image file format, asked in turn by ImageLoader.
class ImageFormatLoader {
public:
	// ERR_FILE_UNRECOGNIZED when the file is not of this format, so the
	// registry asks the next loader; any other result ends the search.
	virtual Error load_image(String p_path, Image *p_image, FileAccess *p_file) = 0;
	// No loader of the engine reads by scan line: none by default.
	virtual ImageScanLineLoader *open_image(String p_path, FileAccess *p_file);
	virtual ~ImageFormatLoader() { script_detach(this); }
};

// The registry of image formats: up to MAX_LOADERS loaders, asked in the
// order they were added. The registry neither owns nor frees them.
class ImageLoader {
public:
	enum {
		MAX_LOADERS = 8
	};

private:
	static ScriptBorrowed<ImageFormatLoader> loader[MAX_LOADERS]; // null once a loader is gone
	static int loader_count;

public:
	// p_file is handed to the loaders; without one a file object is made
	// for the lookup and freed after it.
	static Error load_image(String p_path, Image *p_image, FileAccess *p_file = nullptr);
	// Scan-line reading is not offered: always null, no loader is asked.
	static ImageScanLineLoader *open_image(String p_path, FileAccess *p_file);
	static void add_image_format_loader(ImageFormatLoader *p_loader);
};

#endif
