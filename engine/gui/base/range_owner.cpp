// widgets that view a range
#include "gui/base/range_owner.h"

#include "os/memory.h"
#include "types/script_detach.h"

namespace GUI {

// Compares the bounds' span with the page: 0 to 100 with a page of 100 leaves no room and hides
// the widget, a page of 40 leaves 60 and shows it. The visibility tests keep hide and show from
// being called when nothing changes.
void RangeOwner::check_auto_hide() {
	if (!range || !auto_hide)
		return;
	double room = (range->get_max() - range->get_min()) - range->get_page();
	if (room <= 0) {
		if (is_visible())
			hide();
	} else if (!is_visible()) {
		show();
	}
}

void RangeOwner::on_range_changed() {
	check_auto_hide();
	range_changed();
	update();
}

void RangeOwner::on_value_changed(double p_value) {
	value_changed(p_value);
	update();
}

void RangeOwner::connect_range() {
	Method changed;
	changed.set(this, &RangeOwner::on_range_changed);
	range->range_changed_signal.connect(changed);
	Method1<double> value;
	value.set(this, &RangeOwner::on_value_changed);
	range->value_changed_signal.connect(value);
}

// Must build the same object and method pairs as connect_range, since they identify the
// connections to remove.
void RangeOwner::disconnect_range() {
	Method changed;
	changed.set(this, &RangeOwner::on_range_changed);
	range->range_changed_signal.disconnect(changed);
	Method1<double> value;
	value.set(this, &RangeOwner::on_value_changed);
	range->value_changed_signal.disconnect(value);
}

// A lent range is disconnected too, so its later changes no longer reach a
// widget that shows another range.
void RangeOwner::release_range() {
	if (!range)
		return;
	// Needs the range still held, so it comes before the pointer is cleared. The deletion comes
	// last, when the widget no longer refers to the range.
	disconnect_range();
	RangeBase *released = range.get();
	bool owned = own_range;
	range.set(nullptr);
	own_range = false;
	if (owned)
		memdelete(released);
}

void RangeOwner::set_range(RangeBase *p_range, bool p_own) {
	if (p_range == range.get()) {
		bool given_back = own_range && !p_own;
		own_range = range && p_own; // deleting it here would leave a dangling pointer
		if (given_back)
			script_return(p_range);
		return;
	}
	release_range();
	range.set(p_range);
	own_range = p_range && p_own;
	if (!range)
		return;
	// The signals are not connected yet, so a newly set range has its room checked by hand. The
	// redraw and the hook wait for a parent.
	check_auto_hide();
	connect_range();
	if (get_parent()) {
		update();
		range_ptr_changed();
	}
}

void RangeOwner::set_auto_hide(bool p_auto_hide) {
	auto_hide = p_auto_hide;
	check_auto_hide();
	if (auto_hide && is_visible())
		hide();
	else if (!auto_hide && !is_visible())
		show();
}

RangeOwner::RangeOwner() {
	set_range(memnew(Range), true);
}

RangeOwner::~RangeOwner() {
	release_range();
}

} // namespace GUI
