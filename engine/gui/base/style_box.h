#ifndef STYLE_BOX_H
#define STYLE_BOX_H

#include "gui/base/gui_types.h"
#include "types/signals/method.h"

namespace GUI {

class Painter;

// How one rectangle is painted: a bevelled border of one-pixel rings, a
// nine-slice bitmap, a script's own drawing, or nothing. A plain value copied
// whole, callable included.
struct StyleBox {
	enum Mode {
		MODE_NONE = 0,
		MODE_FLAT = 1,
		MODE_FLAT_BITMAP = 2,
		MODE_BITMAP = 3,
		MODE_CUSTOM_METHOD = 4
	};

	struct Flat {
		Color border_upleft; // top and left lines
		Color border_downright; // bottom and right lines
		int margin = 1; // number of rings
		Color center; // the inside, and what blended rings fade toward
		bool blend = false;
	};

	int mode = MODE_NONE;
	Flat flat;
	// Content margins by Margin; -1 takes the margin the mode gives.
	int margins[4] = { -1, -1, -1, -1 };
	int bitmap = INVALID_BITMAP_ID; // painter id of the nine-slice image
	// Left and right slice widths, top and bottom slice heights, by Margin.
	int bitmap_margins[4] = { 0, 0, 0, 0 };
	bool draw_center = true; // flat mode only
	Method2<const Rect &, Painter *> custom_draw_method;

	StyleBox() {}
	// A border of p_margin rings with no inside drawn.
	StyleBox(int p_margin, const Color &p_border_upleft, const Color &p_border_downright);
	// A border of p_margin rings around a filled inside.
	StyleBox(int p_margin, const Color &p_center, const Color &p_border_upleft, const Color &p_border_downright, bool p_blend);

private:
	void set_flat(int p_margin, const Color &p_border_upleft, const Color &p_border_downright);
};

} // namespace GUI

#endif
