// buttons that show an arrow and step a range
#include "gui/widgets/arrow_button.h"

#include "gui/base/painter.h"
#include "gui/widgets/picture_button_look.h"

namespace GUI {

namespace {

const PictureButtonLook LOOK = { SB_ARROWBUTTON_NORMAL, SB_ARROWBUTTON_PRESSED, SB_ARROWBUTTON_HOVER, SB_ARROWBUTTON_FOCUS, C_ARROWBUTTON_DISPLACEMENT };
const Color WHITE(255, 255, 255, 255);

} // namespace

int ArrowButton::arrow_bitmap() {
	switch (dir) {
		case UP:
			return bitmap(BITMAP_ARROW_UP);
		case LEFT:
			return bitmap(BITMAP_ARROW_LEFT);
		case DOWN:
			return bitmap(BITMAP_ARROW_DOWN);
		case RIGHT:
			return bitmap(BITMAP_ARROW_RIGHT);
	}
	// dir is a plain int that set_dir stores unchecked; a value outside the four directions ends
	// here and has no bitmap.
	return INVALID_BITMAP_ID;
}

void ArrowButton::step_range() {
	if (!range)
		return;
	// A page of 20 moves the range by 5 per press; without page_increment the range's own step is
	// used.
	double amount = page_increment ? range->get_page() / 4 : range->get_step();
	if (dir == UP || dir == LEFT)
		range->set(range->get() - amount);
	else if (dir == DOWN || dir == RIGHT)
		range->set(range->get() + amount);
}

// An earlier range stays connected (set_range keeps its connection), so
// this may be reached after set_range(nullptr).
void ArrowButton::range_changed() {
	if (auto_hide && range) {
		// What is left to scroll is the span less one page: 0 to 100 with a page of 100 leaves 0
		// and hides the button, a page of 30 leaves 70 and shows it.
		if ((range->get_max() - range->get_min()) - range->get_page() <= 0)
			hide();
		else
			show();
	}
	update();
}

Size ArrowButton::get_minimum_size_internal() {
	Painter *painter = get_painter();
	if (!painter)
		return Size();
	Size size = painter->get_stylebox_min_size(stylebox(SB_ARROWBUTTON_NORMAL), false);
	int arrow = arrow_bitmap();
	int arrow_size = constant(C_ARROWBUTTON_ARROW_SIZE);
	// A skin bitmap takes precedence over the drawn arrow, as in draw. compact drops only the room
	// reserved for a drawn arrow; draw still paints one into the box it gets.
	if (arrow != INVALID_BITMAP_ID)
		size += painter->get_bitmap_size(arrow);
	else if (arrow_size > 0 && !compact)
		size += Size(arrow_size, arrow_size);
	// Added once to each side, the same constant that LOOK is given as its displacement.
	int d = constant(C_ARROWBUTTON_DISPLACEMENT);
	return size + Size(d, d);
}

void ArrowButton::draw(const Point &, const Size &p_size, const Rect &p_exposed) {
	Painter *painter = get_painter();
	if (!painter)
		return;
	Rect box = LOOK.draw_background(this, painter, p_size, p_exposed);
	int arrow = arrow_bitmap();
	if (arrow != INVALID_BITMAP_ID) {
		Size arrow_size = painter->get_bitmap_size(arrow);
		// Centred by half the difference: a 10 pixel arrow in a 30 pixel box starts 10 in. A
		// bitmap larger than the box gets a negative offset and sticks out on both sides.
		painter->draw_bitmap(arrow, box.pos + (box.size - arrow_size) / 2, WHITE);
	} else if (constant(C_ARROWBUTTON_ARROW_SIZE) > 0 && dir >= UP && dir <= RIGHT) {
		// The range test on dir guards this cast, so only the four known directions reach the
		// painter.
		painter->draw_arrow(box.pos, box.size, Direction(dir), color(COLOR_ARROWBUTTON_ARROW_COLOR), true);
	}
	LOOK.draw_focus(this, painter, p_size, p_exposed);
}

String ArrowButton::get_type() {
	return "ArrowButton";
}

void ArrowButton::set_dir(int p_dir) {
	dir = p_dir;
	update();
}

void ArrowButton::set_range(RangeBase *p_range) {
	range.set(p_range);
	if (range) {
		Method on_change;
		on_change.set(this, &ArrowButton::range_changed);
		range->range_changed_signal.connect(on_change);
	}
	// Connected even when p_range is null; step_range then finds no range and does nothing.
	Method on_press;
	on_press.set(this, &ArrowButton::step_range);
	pressed_signal.connect(on_press); // a second connection is refused
}

ArrowButton::ArrowButton(int p_dir, bool p_compact) :
		dir(p_dir),
		compact(p_compact) {}

} // namespace GUI
