// separator lines
#include "gui/widgets/separator.h"

#include "gui/base/painter.h"

namespace GUI {

// Draws a style box as a line centered across its cell and reports the room it needs. The skin's
// extra margin widens the minimum size across the line, on both sides, and shortens the drawn line
// at each end.
Size Separator::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size minimum = painter->get_stylebox_min_size(stylebox(SB_SEPARATOR), false);
	int extra = 2 * constant(C_SEPARATOR_EXTRA_MARGIN);
	if (orientation == HORIZONTAL)
		minimum.y += extra;
	else
		minimum.x += extra;
	return minimum;
}

void Separator::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	const StyleBox &box = stylebox(SB_SEPARATOR);
	Size minimum = painter->get_stylebox_min_size(box, false);
	int extra = constant(C_SEPARATOR_EXTRA_MARGIN);
	// A horizontal line with extra 3 and box height 4 in a 100 by 20 cell starts at (3, 8) and
	// measures 94 by 4.
	Rect line = orientation == HORIZONTAL ? Rect(Point(extra, (p_size.y - minimum.y) / 2), Size(p_size.x - 2 * extra, minimum.y)) : Rect(Point((p_size.x - minimum.x) / 2, extra), Size(minimum.x, p_size.y - 2 * extra));
	painter->draw_stylebox(box, line.pos, line.size, line);
}

Separator::Separator(int p_orientation) :
		orientation(p_orientation) {
}

} // namespace GUI
