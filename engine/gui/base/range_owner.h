#ifndef GUI_RANGE_OWNER_H
#define GUI_RANGE_OWNER_H

#include "gui/base/range.h"
#include "gui/base/widget.h"

namespace GUI {

// A widget that views a range and reacts to its signals: scroll bars,
// sliders, text views. It starts with a range of its own; another one can be
// lent (kept alive by the caller) or handed over (owned, deleted with the
// widget or when replaced). The widget is connected to exactly the range it
// holds, and own_range is false whenever range is null. The range is held
// as borrowed: a script cannot free it while it is viewed, and a range
// destroyed elsewhere reads as none.
class RangeOwner : public Widget {
	ScriptBorrowed<RangeBase> range;
	bool own_range = false;
	bool auto_hide = false; // hidden while the range leaves nothing to scroll

	void check_auto_hide();
	void on_range_changed();
	void on_value_changed(double p_value);
	void connect_range();
	void disconnect_range();
	void release_range();

public:
	// Hooks for subclasses and scripts; they do nothing here.
	virtual void range_changed() {}
	virtual void value_changed(double) {}
	virtual void range_ptr_changed() {}

	RangeBase *get_range() const { return range.get(); }
	bool owns_range() const { return own_range; }
	// With the range already held only the ownership flag changes.
	void set_range(RangeBase *p_range, bool p_own = false);
	// Switching it on hides the widget until the range next changes.
	void set_auto_hide(bool p_auto_hide);

	RangeOwner();
	~RangeOwner() override;
};

} // namespace GUI

#endif
