// numeric fields with a stepper
#include "gui/containers/spin_box.h"

#include "gui/base/range.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/up_down.h"
#include "os/memory.h"

namespace GUI {

void SpinBox::connect_range() {
	Method changed;
	changed.set(this, &SpinBox::on_range_changed);
	range->range_changed_signal.connect(changed);
	Method1<double> value;
	value.set(this, &SpinBox::on_value_changed);
	range->value_changed_signal.connect(value);
}

void SpinBox::disconnect_range() {
	Method changed;
	changed.set(this, &SpinBox::on_range_changed);
	range->range_changed_signal.disconnect(changed);
	Method1<double> value;
	value.set(this, &SpinBox::on_value_changed);
	range->value_changed_signal.disconnect(value);
}

void SpinBox::set_range(RangeBase *p_range, bool p_own) {
	if (p_range && p_range == range) {
		own_range = p_own; // deleting it here would leave it in use
		return;
	}
	viewed_range.set(p_range); // lets go of the old range before it may go
	if (range)
		disconnect_range();
	if (p_range) {
		if (updown)
			updown->set_range(p_range, false);
		if (own_range)
			memdelete(range);
		own_range = p_own;
		range = p_range;
		connect_range();
	} else {
		// The stepper goes on viewing the old range; an owned one passes
		// to it rather than being lost.
		if (own_range && updown)
			updown->set_range(range, true);
		own_range = false;
	}
	range = p_range;
	if (get_parent()) {
		update();
		range_ptr_changed();
	}
}

void SpinBox::on_value_changed(double p_value) {
	if (updating)
		return;
	updating = true;
	if (line_edit)
		line_edit->set_text(range->get_as_text());
	updating = false;
	value_changed(p_value);
	update();
}

void SpinBox::on_range_changed() {
	range_changed();
	update();
}

void SpinBox::commit(const String &p_text) {
	if (updating || !range)
		return;
	range->set(p_text.to_double());
}

void SpinBox::on_text_entered(String p_text) {
	commit(p_text);
}

void SpinBox::on_focus_lost() {
	commit(line_edit->get_text());
}

String SpinBox::get_type() {
	return "SpinBox";
}

SpinBox::SpinBox() {
	line_edit = memnew(LineEdit);
	if (line_edit) {
		add_frame(line_edit, 1);
		line_edit->add_constant_override(C_LINE_EDIT_MIN_WIDTH, C_SPINBOX_LINE_EDIT_MIN_WIDTH);
		Method1<String> entered;
		entered.set(this, &SpinBox::on_text_entered);
		line_edit->text_enter_signal.connect(entered);
		Method lost;
		lost.set(this, &SpinBox::on_focus_lost);
		line_edit->lost_focus_signal.connect(lost);
	}
	updown = memnew(UpDown);
	if (updown)
		add_frame(updown, 0);
	Range *first = memnew(Range);
	if (first)
		set_range(first, true);
	if (line_edit && range)
		line_edit->set_text(range->get_as_text());
	updating = false;
}

SpinBox::~SpinBox() {
	if (line_edit) { // the children die after this destructor, and may still report
		line_edit->text_enter_signal.disconnect_target(this);
		line_edit->lost_focus_signal.disconnect_target(this);
	}
	if (range)
		disconnect_range();
	if (updown && updown->get_range() == range)
		updown->set_range(nullptr); // the stepper outlives this destructor
	viewed_range.set(nullptr);
	if (own_range)
		memdelete(range);
}

} // namespace GUI
