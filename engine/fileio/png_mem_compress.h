#ifndef PNG_MEM_COMPRESS_H
#define PNG_MEM_COMPRESS_H

#include "types/dvector.h"
#include "types/image/image.h"

// Converts between an Image and the bytes of a PNG file held in memory.
class PNG_MemCompress {
public:
	// 8-bit grey, grey and alpha, RGB or RGBA; empty (reported) for the
	// indexed formats and on any failure.
	static DVector<Uint8> compress(const Image &p_image);
	// An empty Image for bytes that are not an 8-bit PNG, including damaged
	// or truncated ones.
	static Image uncompress(const DVector<Uint8> &p_data);
};

#endif
