// style boxes: how a rectangle is painted
#include "gui/base/style_box.h"

namespace GUI {

// Builds flat-mode style boxes: both constructors go through set_flat, which copies the ring count
// into all four content margins, so two rings also give margins of 2 instead of the default -1.
void StyleBox::set_flat(int p_margin, const Color &p_border_upleft, const Color &p_border_downright) {
	mode = MODE_FLAT;
	flat.margin = p_margin;
	flat.border_upleft = p_border_upleft;
	flat.border_downright = p_border_downright;
	for (int &margin : margins)
		margin = p_margin;
}

StyleBox::StyleBox(int p_margin, const Color &p_border_upleft, const Color &p_border_downright) {
	set_flat(p_margin, p_border_upleft, p_border_downright);
	// The default is true, and this form is given no centre colour.
	draw_center = false;
}

StyleBox::StyleBox(int p_margin, const Color &p_center, const Color &p_border_upleft, const Color &p_border_downright, bool p_blend) {
	set_flat(p_margin, p_border_upleft, p_border_downright);
	flat.center = p_center;
	flat.blend = p_blend;
}

} // namespace GUI
