#ifndef PROGRESS_BAR_H
#define PROGRESS_BAR_H

#include "gui/base/range_owner.h"

namespace GUI {

// Fills its frame box in proportion to the range's unit value and prints
// the value followed by a suffix in the middle.
class ProgressBar : public RangeOwner {
	String suffix = "%";

public:
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;

	// Shown from the next redraw.
	void set_suffix(const String &p_suffix) { suffix = p_suffix; }

	ProgressBar() {}
};

} // namespace GUI

#endif
