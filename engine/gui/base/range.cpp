// the GUI's numeric range model
#include "gui/base/range.h"

#include <cmath>

#include "gui/base/gui_error.h"

namespace GUI {

namespace {

// NaN would pass every comparison of the clamps and reach the viewers'
// pixel arithmetic, so the setters refuse it.
bool refuse_nan(double p_number) {
	if (!std::isnan(p_number))
		return false;
	GUI_PRINT_ERROR("Range refuses a value that is not a number");
	return true;
}

double round_to_step(double p_value, double p_step) {
	return std::floor(p_value / p_step + 0.5) * p_step;
}

} // namespace

double RangeBase::get_unit_value() const {
	double span = get_max() - get_min();
	return span != 0 ? (get() - get_min()) / span : 0;
}

void RangeBase::set_unit_value(double p_unit) {
	if (p_unit == 1.0) {
		set(get_max()); // set clamps it to max - page
		return;
	}
	double v = get_min() + p_unit * (get_max() - get_min());
	if (get_step() != 0)
		v = round_to_step(v, get_step());
	set(v);
}

int RangeBase::get_step_decimals() const {
	double f = get_step() - std::trunc(get_step());
	int decimals = 0;
	while (f != 0 && decimals < 4) {
		f *= 10;
		decimals++;
		f -= std::trunc(f);
	}
	return decimals;
}

String RangeBase::get_as_text() const {
	return String::num(get(), get_step_decimals());
}

void RangeBase::step_increment() {
	set(get() + get_step());
}

void RangeBase::step_decrement() {
	set(get() - get_step());
}

void RangeBase::config(double p_min, double p_max, double p_value, double p_step) {
	set_min(p_min);
	set_max(p_max);
	set_step(p_step);
	set(p_value);
}

void Range::set_min(double p_min) {
	if (refuse_nan(p_min))
		return;
	min = p_min;
	range_changed_signal.call();
}

void Range::set_max(double p_max) {
	if (refuse_nan(p_max))
		return;
	max = p_max;
	range_changed_signal.call();
}

void Range::set(double p_value) {
	if (refuse_nan(p_value))
		return;
	double x = p_value;
	if (x > max - page)
		x = max - page;
	if (x < min)
		x = min; // the lower bound wins when max - page < min
	// Compared before rounding: a value that rounds to the current one is
	// still stored and announced.
	if (x == value)
		return;
	if (step != 0)
		x = round_to_step(x, step);
	if (std::isnan(x))
		x = min; // an infinite step makes 0 * step NaN
	value = x;
	value_changed_signal.call(value);
}

void Range::set_step(double p_step) {
	if (refuse_nan(p_step))
		return;
	step = p_step;
	range_changed_signal.call();
}

void Range::set_page(double p_page) {
	if (refuse_nan(p_page))
		return;
	page = p_page;
	if (max - page < value)
		set(max - page);
	range_changed_signal.call();
}

void Range::set_valid(bool p_valid) {
	valid = p_valid;
	range_changed_signal.call();
}

} // namespace GUI
