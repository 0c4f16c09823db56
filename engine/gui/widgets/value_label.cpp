// labels that print a range's value
#include "gui/widgets/value_label.h"

#include <cmath>

#include "gui/base/painter.h"

namespace GUI {

namespace {

// Prints a range's text plus a suffix, and reserves room by counting characters instead of
// measuring values. digit_count and characters_needed turn the bounds and the step's decimals into
// a number of places, which get_minimum_size_internal multiplies by the widest digit. set_range
// connects the signals, so changed bounds lead to a size check and a changed value only to a
// repaint.
int digit_count(double p_magnitude) {
	int digits = 1;
	// Infinity stays infinite when divided, so the cap ends the loop; finite doubles have fewer
	// than 310 digits and never reach it.
	for (double m = p_magnitude; m >= 10 && digits < 400; m /= 10)
		digits++;
	return digits;
}

} // namespace

// Digits of the widest bound, the decimals of the step with their point,
// and a place for the sign when that bound can be negative.
int ValueLabel::characters_needed() const {
	double widest_max = std::fabs(std::trunc(range->get_max()));
	double widest_min = std::fabs(std::trunc(range->get_min()));
	bool max_wider = widest_max > widest_min;
	bool sign = max_wider ? range->get_max() < 0 : range->get_min() < 0;
	int decimals = range->get_step_decimals();
	// A range of -100 to 50 with two decimals takes 3 digits, 3 places for the point and decimals
	// and 1 for the sign, so 7.
	int characters = digit_count(max_wider ? widest_max : widest_min);
	if (decimals > 0)
		characters += decimals + 1;
	return characters + (sign ? 1 : 0);
}

Size ValueLabel::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter || !range)
		return Size();
	int f = font(FONT_LABEL);
	int digit_width = 0;
	for (CharType c = '0'; c <= '9'; c++)
		digit_width = MAX(digit_width, painter->get_font_char_width(f, c));
	int margin = constant(C_LABEL_MARGIN);
	Size size(digit_width * characters_needed() + 2 * margin, painter->get_font_height(f) + 2 * margin);
	if (!suffix.empty())
		size.x += painter->get_font_string_width(f, suffix);
	return size;
}

void ValueLabel::draw(const Point &, const Size &p_size, const Rect &) {
	Painter *painter = get_painter();
	if (!painter || !range)
		return;
	int f = font(FONT_LABEL);
	int margin = constant(C_LABEL_MARGIN);
	String text = range->get_as_text() + suffix;
	int text_width = painter->get_font_string_width(f, text);
	int y = margin + (p_size.y - 2 * margin - painter->get_font_height(f)) / 2 + painter->get_font_ascent(f);
	// Width 100, margin 4 and a text of 40 give x 30 when centred and 56 on the right.
	int x = 0;
	if (align == ALIGN_LEFT)
		x = margin;
	else if (align == ALIGN_CENTER)
		x = margin + (p_size.x - 2 * margin - text_width) / 2;
	else if (align == ALIGN_RIGHT)
		x = p_size.x - text_width - margin;
	painter->draw_text(f, Point(x, y), text, color(COLOR_LABEL_FONT), -1);
}

void ValueLabel::set_range(RangeBase *p_range) {
	if (p_range) {
		Method on_change;
		on_change.set(static_cast<Frame *>(this), &Frame::check_minimum_size);
		p_range->range_changed_signal.connect(on_change);
		Method1<double> on_value;
		on_value.set(this, &ValueLabel::value_changed);
		p_range->value_changed_signal.connect(on_value);
	}
	range.set(p_range);
	// Runs after the range is stored, also for null, since the minimum size depends on it.
	check_minimum_size();
}

void ValueLabel::set_suffix(const String &p_suffix) {
	suffix = p_suffix;
	update();
	check_minimum_size();
}

void ValueLabel::set_align(int p_align) {
	align = p_align;
	// The minimum size does not depend on the alignment, so a repaint is enough.
	update();
}

} // namespace GUI
