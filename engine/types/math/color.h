#ifndef COLOR_H
#define COLOR_H

#include "types/typedefs.h"

// 8-bit RGBA colour; packs to 32 bits as ARGB (alpha in the top byte).
struct Color {
	Uint8 r, g, b, a;

	Color(Uint8 p_r = 0, Uint8 p_g = 0, Uint8 p_b = 0, Uint8 p_a = 255) :
			r(p_r), g(p_g), b(p_b), a(p_a) {}

	Uint32 to_32() const { return ((Uint32)a << 24) | ((Uint32)r << 16) | ((Uint32)g << 8) | (Uint32)b; }
	void from_32(Uint32 p_color) {
		a = (p_color >> 24) & 0xFF;
		r = (p_color >> 16) & 0xFF;
		g = (p_color >> 8) & 0xFF;
		b = p_color & 0xFF;
	}
	// Grey level: the integer mean of the three colour components.
	Uint8 get_gray() const { return (r + g + b) / 3; }
};

#endif
