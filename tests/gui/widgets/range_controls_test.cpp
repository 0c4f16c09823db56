/*
 * Drives range widgets with synthetic mouse and key input and checks both the value of the range
 * behind them and the rectangles that were painted. The fixture replaces the skin's margins and
 * grabbers with known sizes, so expected pixels can be worked out by hand from widget position,
 * margin and range. Input coordinates are absolute, which is why they repeat the widget's origin
 * plus its margin of 2. Steps within a test build on each other: a click or drag starts from the
 * value the step before it left, so reordering them changes the expected numbers.
 */
#include "gui/widgets/controls_test_support.h"

#include "gui/widgets/arrow_button.h"
#include "gui/widgets/progress_bar.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/up_down.h"
#include "gui/widgets/value_label.h"

namespace {

const GUI::Color GRABBER(77);

// Backgrounds of margin 2 on every side and solid grabbers without a
// minimum size, so areas and grabbers are easy to place.
class GuiRangeControls : public GuiControlsTest {
protected:
	void SetUp() override {
		GuiControlsTest::SetUp();
		GUI::StyleBox background(2, GUI::Color(120), GUI::Color(100), GUI::Color(100), false);
		GUI::StyleBox grabber(0, GRABBER, GRABBER, GRABBER, false);
		for (int key : { GUI::SB_SCROLLBAR_NORMAL_H, GUI::SB_SCROLLBAR_NORMAL_V, GUI::SB_SLIDER_NORMAL_H, GUI::SB_SLIDER_NORMAL_V, GUI::SB_PROGRESSBAR_FRAME })
			skin.set_stylebox(key, background);
		for (int key : { GUI::SB_SCROLLBAR_GRABBER_H, GUI::SB_SCROLLBAR_GRABBER_V, GUI::SB_SLIDER_GRABBER_H, GUI::SB_SLIDER_GRABBER_V })
			skin.set_stylebox(key, grabber);
		// With no minimum, a scroll bar grabber is as long as its page makes it. The slider's is a
		// fixed 10 pixels, and its travel is the widget's length less 4 for the margins and less
		// these 10.
		skin.set_constant(GUI::C_SCROLLBAR_GRABBER_SIZE, 0);
		skin.set_constant(GUI::C_SLIDER_GRABBER_SIZE, 10);
		skin.set_constant(GUI::C_LABEL_MARGIN, 0);
	}
	// Redraws first, so the result shows the range as it is now and not as it was at the last
	// drawing. Only fills in the grabber's own color count, which keeps the background out of the
	// rectangle.
	GUI::Rect grabber_in(const GUI::Rect &p_area) {
		redraw();
		return drawn_fills_within(p_area, GRABBER);
	}
};

TEST_F(GuiRangeControls, ScrollBarGrabberFollowsPageAndValue) {
	// Area 200 between margins of 2.
	GUI::HScrollBar *bar = place(memnew(GUI::HScrollBar), GUI::Point(50, 50), GUI::Size(204, 16));
	GUI::RangeBase *range = bar->get_range();
	range->config(0, 100, 75, 1);
	// The page takes its share of the span: 25 of 100 makes the grabber 50 of 200 pixels long and
	// limits the value to 100 - 25 = 75, which is offset 150.
	range->set_page(25);
	range->set(75);
	EXPECT_TRUE(same_rect(grabber_in(rect(50, 50, 204, 16)), rect(50 + 2 + 150, 52, 51, 12))); // length 50 plus the closing pixel

	range->set(0);
	// The grabber covers offsets 0 to 50 here, so this click hits the bare track and moves the
	// value by one page of 25.
	click(GUI::Point(50 + 2 + 120, 58)); // beside the grabber, after it
	EXPECT_EQ(range->get(), 25);
	click(GUI::Point(50 + 2 + 10, 58)); // before it
	EXPECT_EQ(range->get(), 0);

	skin.set_constant(GUI::C_SCROLLBAR_GRABBER_SIZE, 12);
	range->config(0, 1000, 0, 1);
	// A page of 1 in 1000 would be a fifth of a pixel, so the minimum length takes over.
	range->set_page(1);
	EXPECT_EQ(grabber_in(rect(50, 50, 204, 16)).size.x, 12 + 1); // the minimum length
	// An empty span has no proportions to compute: the grabber shrinks to length 1, even below the
	// minimum of 12, and the unit value is 0.
	range->set_min(1000); // max equal to min
	EXPECT_EQ(grabber_in(rect(50, 50, 204, 16)).size.x, 1 + 1);
	EXPECT_EQ(range->get_unit_value(), 0);
}

TEST_F(GuiRangeControls, ScrollBarDragsInUnitSpace) {
	GUI::HScrollBar *bar = place(memnew(GUI::HScrollBar), GUI::Point(50, 50), GUI::Size(204, 16));
	GUI::RangeBase *range = bar->get_range();
	// The minimum of 50 shows that a drag works on the position within the span: 100 is halfway
	// between 50 and 150, hence offset 100 of 200.
	range->config(50, 150, 100, 1);
	range->set_page(25);
	range->set(100);
	// The grabber (length 50) starts at offset 100 of the area.
	move_to(GUI::Point(50 + 110, 58));
	press();
	move_to(GUI::Point(50 + 110, 58), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 100); // no movement, no change
	move_to(GUI::Point(50 + 130, 58), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 110); // 20 of 200 pixels is a tenth of the span
	move_to(GUI::Point(390, 58), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 125); // pinned at max - page
	release();
	// The button mask still says left here, so it is the release that ends the drag and not the
	// mask of later movements.
	move_to(GUI::Point(50 + 20, 58), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 125); // the drag ended with the release
}

TEST_F(GuiRangeControls, ScrollBarWheelAndKeys) {
	GUI::VScrollBar *bar = place(memnew(GUI::VScrollBar), GUI::Point(50, 50), GUI::Size(16, 204));
	GUI::RangeBase *range = bar->get_range();
	range->config(0, 200, 50, 1);
	range->set_page(40);
	range->set(50);
	// The pointer is beyond the grabber, yet the wheel does not page: it moves by a quarter of the
	// page, 40 / 4 = 10.
	click(GUI::Point(58, 250), GUI::BUTTON_WHEEL_DOWN);
	EXPECT_EQ(range->get(), 60);
	click(GUI::Point(58, 250), GUI::BUTTON_WHEEL_UP);
	EXPECT_EQ(range->get(), 50);

	// The return value tells whether the bar used the key. The third argument is false for a
	// release.
	EXPECT_TRUE(bar->key(0, KEY_DOWN, true, false, 0));
	EXPECT_EQ(range->get(), 51);
	EXPECT_FALSE(bar->key(0, KEY_LEFT, true, false, 0)); // the other orientation's key
	EXPECT_FALSE(bar->key(0, KEY_DOWN, false, false, 0)); // releases
	// End stops at max - page, 200 - 40 = 160.
	EXPECT_TRUE(bar->key(0, KEY_END, true, false, 0));
	EXPECT_EQ(range->get(), 160);
	EXPECT_TRUE(bar->key(0, KEY_HOME, true, false, 0));
	EXPECT_EQ(range->get(), 0);
}

TEST_F(GuiRangeControls, ScrollBarFocusDefaultAppliesToLaterBars) {
	GUI::HScrollBar before;
	// The default is static and read when a bar is constructed, so the earlier bar keeps its mode.
	// It has to be set back to true, or bars in later tests of the same process would start
	// without focus.
	GUI::ScrollBar::set_can_focus_by_default(false);
	GUI::HScrollBar after;
	GUI::ScrollBar::set_can_focus_by_default(true);
	EXPECT_EQ(before.get_focus_mode(), GUI::FOCUS_ALL);
	EXPECT_EQ(after.get_focus_mode(), GUI::FOCUS_NONE);
	EXPECT_EQ(after.get_type(), String("ScrollBar"));
	EXPECT_FALSE(after.can_fill_vertical());
}

TEST_F(GuiRangeControls, VerticalSliderHasItsMinimumAtTheBottom) {
	// Area 78 - 4 - 10 = 64, one pixel a unit.
	GUI::VSlider *slider = place(memnew(GUI::VSlider), GUI::Point(50, 50), GUI::Size(14, 78));
	GUI::RangeBase *range = slider->get_range();
	range->config(0, 64, 0, 1);
	GUI::Rect area = rect(50, 50, 14, 78);
	// Value 0 puts the grabber after the full travel of 64 pixels, and a larger value moves it up.
	EXPECT_TRUE(same_rect(grabber_in(area), rect(52, 50 + 2 + 64, 10, 10)));
	root->set_focus(slider);
	key_down(KEY_UP);
	EXPECT_EQ(range->get(), 1);
	EXPECT_EQ(grabber_in(area).pos.y, 50 + 2 + 63); // one step up
	click(GUI::Point(57, 60), GUI::BUTTON_WHEEL_UP);
	EXPECT_EQ(range->get(), 2);
	EXPECT_FALSE(slider->key(0, KEY_RIGHT, true, false, 0));
	EXPECT_TRUE(slider->key(0, KEY_END, true, false, 0));
	EXPECT_EQ(grabber_in(area).pos.y, 50 + 2); // the maximum at the top
}

TEST_F(GuiRangeControls, SliderDragPinsAtTheEndsAndRoundsToTheStep) {
	// Area 100 - 4 - 10 = 86 over 0..43, so 2 pixels a unit.
	GUI::HSlider *slider = place(memnew(GUI::HSlider), GUI::Point(50, 50), GUI::Size(100, 14));
	GUI::RangeBase *range = slider->get_range();
	range->config(0, 43, 10, 1);
	move_to(GUI::Point(100, 57));
	press(); // anywhere: the grabber does not jump
	EXPECT_EQ(range->get(), 10);
	move_to(GUI::Point(108, 57), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 14); // 4 units, rounded to the step
	// The pointer leaves the slider on both sides while the drag goes on, and the value is held at
	// 43 and then at 0.
	move_to(GUI::Point(390, 57), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 43);
	move_to(GUI::Point(0, 57), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(range->get(), 0);
	release();
}

TEST_F(GuiRangeControls, SliderWithoutRoomForItsGrabberKeepsItsValue) {
	// Zero travel would mean a division by zero, and negative travel would turn the drag around,
	// so both must leave the value alone.
	for (int width : { 14, 10, 3 }) { // area 0, -4 and -11
		GUI::HSlider *slider = place(memnew(GUI::HSlider), GUI::Point(50, 100), GUI::Size(width, 14));
		slider->get_range()->config(0, 10, 5, 1);
		move_to(GUI::Point(51, 107));
		press();
		move_to(GUI::Point(80, 107), GUI::BUTTON_MASK_LEFT);
		release();
		EXPECT_EQ(slider->get_range()->get(), 5) << width;
		redraw(); // and it draws without dividing by its area
		// Deleted within the loop, so that the next slider is alone at this position.
		memdelete(slider);
	}
}

TEST_F(GuiRangeControls, ArrowButtonsStepTheirRange) {
	GUI::Range range;
	range.config(0, 200, 50, 1);
	range.set_page(40);
	GUI::ArrowButton *down = place(memnew(GUI::ArrowButton(GUI::DOWN)), GUI::Point(50, 50), GUI::Size(20, 20));
	down->set_range(&range);
	// A second connection would make the click below step twice, to 52 instead of 51.
	down->set_range(&range); // the step connection is made once
	click(GUI::Point(60, 60));
	EXPECT_EQ(range.get(), 51);
	// A page increment is a quarter of the page, 40 / 4 = 10, and not the whole page.
	down->set_page_increment(true);
	click(GUI::Point(60, 60));
	EXPECT_EQ(range.get(), 61);
	// The direction is that of the arrow: up lowers the value and down raises it, as on a vertical
	// scroll bar.
	down->set_dir(GUI::UP);
	click(GUI::Point(60, 60));
	EXPECT_EQ(range.get(), 51);
	EXPECT_EQ(down->get_type(), String("ArrowButton"));

	down->set_auto_hide(true);
	// A page as large as the span leaves nothing to scroll, so the button hides. With the maximum
	// at 300 there is room again and it returns.
	range.set_page(200);
	EXPECT_FALSE(down->is_visible());
	range.set_max(300);
	EXPECT_TRUE(down->is_visible());
	down->set_range(nullptr);
	range.set_max(400); // the earlier range still reaches the button
	// Read back instead of written out, because the page and maximum changes above may have moved
	// the value.
	double before = range.get();
	click(GUI::Point(60, 60));
	EXPECT_EQ(range.get(), before); // nothing to step
}

TEST_F(GuiRangeControls, ArrowMinimumSizeMakesRoomForADrawnArrow) {
	skin.set_constant(GUI::C_ARROWBUTTON_ARROW_SIZE, 8);
	skin.set_constant(GUI::C_ARROWBUTTON_DISPLACEMENT, 1);
	GUI::ArrowButton *full = place(memnew(GUI::ArrowButton(GUI::LEFT)), GUI::Point(0, 0), GUI::Size(5, 5));
	GUI::ArrowButton *compact = place(memnew(GUI::ArrowButton(GUI::LEFT, true)), GUI::Point(0, 50), GUI::Size(5, 5));
	// Comparing the two buttons cancels whatever margins they share and leaves the arrow size of
	// 8, which the compact one does not reserve.
	EXPECT_EQ(full->get_minimum_size() - compact->get_minimum_size(), GUI::Size(8, 8));
	int arrow = painter.add_bitmap(GUI::Size(5, 3), GUI::Color(1));
	skin.set_bitmap(GUI::BITMAP_ARROW_LEFT, arrow);
	EXPECT_EQ(full->get_minimum_size(), compact->get_minimum_size()); // the bitmap's size either way
}

TEST_F(GuiRangeControls, ValueLabelReservesTheWidestValue) {
	// Expected width in characters; the test font has 6 pixels a character and lines of 10.
	struct Case {
		double min, max, step;
		int characters;
	};
	const Case cases[] = {
		{ -1000, 10, 1, 5 }, // sign and four digits
		{ 0, 100, 0.25, 6 }, // three digits, point, two decimals
		{ -200, -5, 1, 4 }, // sign and three digits
		{ 0, 0.9, 1, 1 }, // no sign place for a range that is never negative
		{ -5, 900, 1, 3 }, // the wider maximum is positive
	};
	GUI::ValueLabel *label = place(memnew(GUI::ValueLabel), GUI::Point(50, 50), GUI::Size(80, 20));
	EXPECT_EQ(label->get_minimum_size(), GUI::Size(0, 0)); // no range yet
	GUI::Range range;
	label->set_range(&range);
	for (const Case &c : cases) {
		// The value starts at the minimum, yet the width must also fit the maximum: for -5..900 it
		// is 3 characters for "900", not 2 for "-5".
		range.config(c.min, c.max, c.min, c.step);
		EXPECT_EQ(label->get_minimum_size(), GUI::Size(6 * c.characters, 10)) << c.min << ".." << c.max;
	}
	label->set_suffix("%");
	// The last case, three characters wide, is still configured, and the suffix adds one more.
	EXPECT_EQ(label->get_minimum_size().x, 6 * 3 + 6);
	// The range is local to this test and the label is not deleted here, so the label must let go
	// of it first.
	label->set_range(nullptr);
}

TEST_F(GuiRangeControls, ProgressBarFillsInProportion) {
	skin.set_stylebox(GUI::SB_PROGRESSBAR_PROGRESS, GUI::StyleBox(0, GUI::Color(88), GUI::Color(88), GUI::Color(88), false));
	GUI::ProgressBar *bar = place(memnew(GUI::ProgressBar), GUI::Point(50, 50), GUI::Size(104, 24));
	GUI::Rect area = rect(50, 50, 104, 24);
	redraw();
	EXPECT_EQ(drawn_fills_within(area, GUI::Color(88)).size, GUI::Size(0, 0)); // nothing at 0
	// The inner width is 104 - 4 = 100, so one percent is one pixel. Unlike the scroll bar's
	// grabber, the fill has no closing pixel.
	bar->get_range()->set(50);
	redraw();
	EXPECT_TRUE(same_rect(drawn_fills_within(area, GUI::Color(88)), rect(52, 52, 50, 20)));
	bar->get_range()->set(100);
	redraw();
	EXPECT_TRUE(same_rect(drawn_fills_within(area, GUI::Color(88)), rect(52, 52, 100, 20))); // the inner width
}

TEST_F(GuiRangeControls, UpDownHalvesStepPageAndJump) {
	GUI::UpDown *stepper = place(memnew(GUI::UpDown), GUI::Point(50, 50), GUI::Size(16, 40));
	GUI::RangeBase *range = stepper->get_range();
	range->config(0, 100, 50, 1);
	range->set_page(10);
	// The height of 40 splits at y = 70, so these points lie well inside either half.
	const GUI::Point upper(58, 55), lower(58, 85);
	struct Case {
		GUI::Point at;
		int button;
		double value;
	};
	// Run in order, each from the value the one before left. The left button moves by the step,
	// the middle one by the page of 10, the right one to an end. The wheel goes by its own
	// direction, whichever half it is over.
	const Case cases[] = {
		{ upper, GUI::BUTTON_LEFT, 51 },
		{ lower, GUI::BUTTON_LEFT, 50 },
		{ upper, GUI::BUTTON_MIDDLE, 60 },
		{ lower, GUI::BUTTON_MIDDLE, 50 },
		{ lower, GUI::BUTTON_WHEEL_UP, 51 },
		{ upper, GUI::BUTTON_WHEEL_DOWN, 50 },
		{ upper, GUI::BUTTON_RIGHT, 90 }, // max - page
		{ lower, GUI::BUTTON_RIGHT, 0 },
	};
	for (const Case &c : cases) {
		click(c.at, c.button);
		EXPECT_EQ(range->get(), c.value) << c.button;
	}
	EXPECT_EQ(stepper->get_type(), String("UpDown"));
	redraw(); // the triangles draw
}

} // namespace
