#ifndef ARROW_BUTTON_H
#define ARROW_BUTTON_H

#include "gui/base/range.h"
#include "gui/widgets/base_button.h"

namespace GUI {

// A button showing an arrow; given a range, every press steps it toward
// the arrow (one step, or a quarter page with page_increment), and with
// auto_hide it hides while the range leaves nothing to scroll. The range is
// lent, never owned.
class ArrowButton : public BaseButton {
	int dir;
	bool compact; // no room for a drawn arrow in the minimum size
	ScriptBorrowed<RangeBase> range; // lent; reads as none once destroyed
	bool auto_hide = false;
	bool page_increment = false;

	int arrow_bitmap();
	void step_range();
	void range_changed();

public:
	Size get_minimum_size_internal() override;
	void draw(const Point &p_pos, const Size &p_size, const Rect &p_exposed) override;
	String get_type() override;

	void set_dir(int p_dir);
	int get_dir() const { return dir; }
	void set_range(RangeBase *p_range);
	void set_auto_hide(bool p_auto_hide) { auto_hide = p_auto_hide; }
	void set_page_increment(bool p_page_increment) { page_increment = p_page_increment; }

	explicit ArrowButton(int p_dir = UP, bool p_compact = false);
};

} // namespace GUI

#endif
