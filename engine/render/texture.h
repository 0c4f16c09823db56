#ifndef TEXTURE_H
#define TEXTURE_H

#include "types/dvector.h"
#include "types/iapi/iapi.h"
#include "types/image/image.h"

// A two-dimensional image held by the graphics driver. Its picture comes
// from a file, from the bytes of an image file or from an Image; a stored
// texture keeps either its file's path (STORAGE_FILE) or the file's bytes
// (STORAGE_BUILT_IN). Textures are made by the renderer.
class Texture : public IAPI {
public:
	enum {
		STORAGE_FILE,
		STORAGE_BUILT_IN
	};

	enum {
		FLAG_RESERVED = 1,
		FLAG_MIPMAPS = 2,
		FLAG_REPEAT = 4,
		FLAG_COMPRESS = 8, // kept, no effect
		FLAG_FILTER = 16,
		FLAG_USE_GRAYSCALE_AS_INTENSITY = 32,
		FLAG_USE_GRAYSCALE_AS_NORMALMAP = 64, // kept, no effect
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER
	};

	IOBJ_TYPE(Texture, IAPI)

	virtual Error load(const Image &p_image, Uint32 p_flags = FLAGS_DEFAULT) = 0;
	virtual Error load(const DVector<Uint8> &p_data, Uint32 p_flags = FLAGS_DEFAULT) = 0;
	virtual Error load(String p_path, Uint32 p_flags = FLAGS_DEFAULT) = 0;
	// An empty texture of the size and Image format.
	virtual Error create(int p_width, int p_height, int p_format, Uint32 p_flags = FLAGS_DEFAULT) = 0;
	// Writes p_image at texel p_x, p_y.
	virtual Error paste_area(int p_x, int p_y, const Image &p_image) = 0;
	// Reads the whole texture back, as RGBA with p_alpha, else RGB.
	virtual Error copy_area(int p_x, int p_y, int p_width, int p_height, Image &r_image, bool p_alpha) = 0;

	virtual String get_file() const = 0;
	virtual Uint32 get_flags() const = 0; // all 32 bits, as given
	virtual int get_format() const = 0;
	virtual int get_width() const = 0;
	virtual int get_height() const = 0;

	virtual void set_storage_mode(int p_mode) = 0;
	virtual int get_storage_mode() const = 0;
	// Replaces the path and nothing else.
	virtual void set_storage_file(String p_file) = 0;

	virtual bool has_alpha() const = 0;
};

#endif
