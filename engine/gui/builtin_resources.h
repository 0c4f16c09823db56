#ifndef BUILTIN_RESOURCES_H
#define BUILTIN_RESOURCES_H

#include "types/image/image.h"

namespace GUI {

// The painter's built-in font and arrow cursor, drawn at start-up from
// hand-made dot-matrix pictures in the program.
//
// Font: a 16-pixel line with its baseline 13 pixels down. Capitals are 7
// dots tall, lowercase 5, descenders 2; the codes 160-254 are composed from
// base letters and accent marks where they are accented letters. Every glyph
// is packed into one 256 x 256 atlas whose luminance is 255 everywhere and
// whose alpha is the glyph coverage, so drawing it tints the dots.
class BuiltinFont {
public:
	enum {
		HEIGHT = 16,
		ASCENT = 13,
		ATLAS_SIZE = 256,
		GLYPH_COUNT = 190 // codes 32-126 and 160-254
	};

	// A glyph's place in the atlas; width is also the advance.
	struct Glyph {
		int character;
		int x, y, width, height;
		int v_ofs; // top of the glyph below the top of the line
	};

	// The atlas, FORMAT_GRAYSCALE_ALPHA.
	static Image make_atlas();
	// Every glyph, in code order.
	static void get_glyphs(Glyph r_glyphs[GLYPH_COUNT]);
};

// A 32 x 32 FORMAT_RGBA arrow pointing at its top-left pixel: black outline,
// white inside, transparent elsewhere.
class BuiltinCursor {
public:
	enum {
		SIZE = 32
	};
	static Image make_image();
};

} // namespace GUI

#endif
