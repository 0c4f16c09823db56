#ifndef SEPARATOR_H
#define SEPARATOR_H

#include "gui/base/widget.h"

namespace GUI {

// A style-box line across (HSeparator) or along (VSeparator) its cell, inset
// by the skin's extra margin at both ends.
class Separator : public Widget {
	int orientation;

public:
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;

	explicit Separator(int p_orientation);
};

class HSeparator : public Separator {
public:
	HSeparator() :
			Separator(HORIZONTAL) {}
};

class VSeparator : public Separator {
public:
	VSeparator() :
			Separator(VERTICAL) {}
};

} // namespace GUI

#endif
