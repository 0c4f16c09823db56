#ifndef VALUE_LABEL_H
#define VALUE_LABEL_H

#include "gui/base/range.h"
#include "gui/base/widget.h"

namespace GUI {

// Prints the value of a lent range with an optional suffix, sized so the
// widest value of the range fits. Without a range it is empty.
class ValueLabel : public Widget {
	int align = ALIGN_CENTER;
	ScriptBorrowed<RangeBase> range; // lent; reads as none once destroyed
	String suffix;

	int characters_needed() const;
	void value_changed(double) { update(); }

public:
	enum Align {
		ALIGN_LEFT = 0,
		ALIGN_CENTER = 1,
		ALIGN_RIGHT = 2
	};

	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;

	void set_range(RangeBase *p_range);
	void set_suffix(const String &p_suffix);
	void set_align(int p_align);
	int get_align() const { return align; }

	ValueLabel() {}
};

} // namespace GUI

#endif
