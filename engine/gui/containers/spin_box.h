#ifndef SPIN_BOX_H
#define SPIN_BOX_H

#include "gui/containers/box_container.h"
#include "types/script_borrowing.h"

namespace GUI {

class LineEdit;
class RangeBase;
class UpDown;

// A number field beside a stepper, both on one range. The field shows the
// range's value text; Return or leaving the field stores the typed number
// (the range clamps and rounds it, and the field then shows the stored
// value). The spin box holds a range at all times except after
// set_range(null); own_range is false whenever range is null, and a commit
// without a range is ignored.
class SpinBox : public HBoxContainer {
	RangeBase *range = nullptr;
	ScriptBorrowed<RangeBase> viewed_range; // range, lent while viewed
	bool own_range = false;
	bool updating = false; // set while the spin box writes the field
	LineEdit *line_edit = nullptr; // a child
	UpDown *updown = nullptr; // a child
	String prefix;
	String suffix;

	void connect_range();
	void disconnect_range();
	void on_value_changed(double p_value);
	void on_range_changed();
	void on_text_entered(String p_text);
	void on_focus_lost();
	void commit(const String &p_text);

public:
	// Hooks for subclasses and scripts; they do nothing here.
	virtual void range_changed() {}
	virtual void value_changed(double) {}
	virtual void range_ptr_changed() {}

	LineEdit *get_line_edit() const { return line_edit; }
	RangeBase *get_range() const { return range; }
	bool owns_range() const { return own_range; }
	// The range held already only changes its ownership flag.
	void set_range(RangeBase *p_range, bool p_own = false);
	// Stored for scripts; the field shows the value text alone.
	void set_preffix(const String &p_prefix) { prefix = p_prefix; }
	void set_suffix(const String &p_suffix) { suffix = p_suffix; }
	String get_type() override;

	SpinBox();
	~SpinBox() override;
};

} // namespace GUI

#endif
