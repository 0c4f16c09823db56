/*
 * Offers an image file to the registered format loaders in the order they were added, until one
 * gives a result other than ERR_FILE_UNRECOGNIZED.
 */
#include "fileio/image_loader.h"

#include "fileio/loader_file_access.h"
#include "types/error_macros.h"

ScriptBorrowed<ImageFormatLoader> ImageLoader::loader[MAX_LOADERS];
int ImageLoader::loader_count = 0;

ImageScanLineLoader *ImageFormatLoader::open_image(String p_path, FileAccess *p_file) {
	return nullptr;
}

Error ImageLoader::load_image(String p_path, Image *p_image, FileAccess *p_file) {
	LoaderFileAccess file(p_file);
	for (int i = 0; i < loader_count; i++) {
		// A loader that is gone leaves a null entry in its slot, which is passed over.
		if (!loader[i])
			continue;
		Error err = loader[i]->load_image(p_path, p_image, file.get());
		if (err != ERR_FILE_UNRECOGNIZED)
			return err;
	}
	return ERR_FILE_UNRECOGNIZED;
}

ImageScanLineLoader *ImageLoader::open_image(String p_path, FileAccess *p_file) {
	return nullptr;
}

void ImageLoader::add_image_format_loader(ImageFormatLoader *p_loader) {
	ERR_FAIL_COND(loader_count >=MAX_LOADERS);
	loader[loader_count++].set(p_loader);
}
