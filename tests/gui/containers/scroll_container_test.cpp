/*
 * Checks how a scroll container turns its child's minimum size and its two ranges into a child
 * position, and how it handles wheel events. The fixture nests a logging probe in the scroll
 * container and that in a logging box, so the log shows how far each event bubbled. Tests call
 * show_child first, then change ranges or send mouse events through the root, and compare the
 * child's offset, which is the negated range values.
 */
#include "gui/gui_tree_test_support.h"

#include "gui/containers/scroll_container.h"
#include "os/keyboard.h"

namespace {

// A 100 x 80 scroll container at (10, 10) inside a box that logs what
// bubbles up to it, showing one probe.
class GuiScrollContainer : public GuiTreeTest {
protected:
	LoggingBox *box = nullptr;
	GUI::ScrollContainer *scroll = nullptr;
	Probe *child = nullptr;

	void SetUp() override {
		GuiTreeTest::SetUp();
		box = memnew(LoggingBox("box", &log));
		set_content(root, box, GUI::Size(200, 200));
		scroll = memnew(GUI::ScrollContainer);
		box->add_frame(scroll, GUI::Point(10, 10), GUI::Size(100, 80));
	}
	// Empties the log after the layout pass, so later assertions see only the events the test
	// itself sends.
	void show_child(const GUI::Size &p_minimum) {
		child = memnew(Probe("child", &log, p_minimum));
		scroll->set_frame(child);
		frame_pass();
		take_log();
	}
	// Sends a press and a release at the same point. The press may scroll the child, so the
	// release can carry a different local point.
	void wheel(const GUI::Point &p_pos, int p_button, int p_mask = 0) {
		root->mouse_button(p_pos, p_button, true, p_mask);
		root->mouse_button(p_pos, p_button, false, p_mask);
	}
	GUI::Point child_pos() { return scroll->get_child_pos(child); }
};

TEST_F(GuiScrollContainer, RangesSpanTheChildWithTheContainerAsPage) {
	show_child(GUI::Size(300, 200));
	GUI::RangeBase *h = scroll->get_h_range(), *v = scroll->get_v_range();
	EXPECT_EQ(h->get_max(), 300);
	EXPECT_EQ(h->get_page(), 100);
	EXPECT_EQ(v->get_max(), 200);
	EXPECT_EQ(v->get_page(), 80);
	EXPECT_EQ(scroll->get_child_size(child), GUI::Size(300, 200));
	EXPECT_EQ(scroll->get_minimum_size(), GUI::Size(0, 0)); // both axes scroll

	v->set(50);
	h->set(25.7);
	// The offset is the negated range value in whole pixels, so 25.7 becomes -26.
	EXPECT_EQ(child_pos(), GUI::Point(-26, -50));
	expect_no_reports();
}

TEST_F(GuiScrollContainer, ASmallerChildResetsBothRanges) {
	show_child(GUI::Size(300, 200));
	scroll->get_h_range()->set(40);
	scroll->get_v_range()->set(30);
	child->set_minimum_size(GUI::Size(50, 40));
	child->check_minimum_size();
	frame_pass();
	// A width of 50 fits the page of 100 and a height of 40 fits the page of 80, so the old values
	// 40 and 30 must fall back to 0.
	EXPECT_EQ(scroll->get_h_range()->get(), 0);
	EXPECT_EQ(scroll->get_v_range()->get(), 0);
	EXPECT_EQ(child_pos(), GUI::Point(0, 0));
	EXPECT_EQ(scroll->get_child_size(child), GUI::Size(50, 40));

	scroll->set_expand_h(true);
	frame_pass();
	EXPECT_EQ(scroll->get_child_size(child), GUI::Size(100, 40)); // widened to the container

	scroll->set_scroll_v(false);
	frame_pass();
	// An axis that scrolls asks for no minimum, whereas one that does not must be as large as the
	// child.
	EXPECT_EQ(scroll->get_minimum_size(), GUI::Size(0, 40)); // the height follows the child
}

TEST_F(GuiScrollContainer, WheelScrollsAnEighthOfThePageAndStopsTheEvent) {
	show_child(GUI::Size(300, 200));
	wheel(GUI::Point(50, 50), GUI::BUTTON_WHEEL_DOWN);
	EXPECT_EQ(scroll->get_v_range()->get(), 10); // 80 / 8
	EXPECT_EQ(child_pos(), GUI::Point(0, -10));
	// The child saw the press; the box above the scroll container did not,
	// and the release went on to it (a bubbling event keeps the target's
	// local point).
	EXPECT_EQ(take_log(), std::vector<std::string>({ "child:press5(40,40)", "child:release5(40,50)", "box:release5(40,50)" }));

	wheel(GUI::Point(50, 50), GUI::BUTTON_WHEEL_UP);
	EXPECT_EQ(scroll->get_v_range()->get(), 0);

	scroll->get_h_range()->set(50);
	// With Alt held the wheel acts on the horizontal range, whose page of 100 gives a step of
	// 12.5. Wheel down lowers the value and wheel up raises it.
	wheel(GUI::Point(50, 50), GUI::BUTTON_WHEEL_DOWN, KEY_MASK_ALT);
	EXPECT_EQ(scroll->get_h_range()->get(), 38); // 50 - 12.5, rounded to the step
	EXPECT_EQ(scroll->get_v_range()->get(), 0);
	wheel(GUI::Point(50, 50), GUI::BUTTON_WHEEL_UP, KEY_MASK_ALT);
	EXPECT_EQ(scroll->get_h_range()->get(), 51); // 38 + 12.5
	take_log();

	root->mouse_button(GUI::Point(50, 50), GUI::BUTTON_LEFT, true, 0);
	// A plain left press is not consumed, so it bubbles to the box. Its x is 50 - 10 + 51 = 91.
	EXPECT_EQ(take_log(), std::vector<std::string>({ "child:press1(91,40)", "box:press1(91,40)" })); // child at (-51, 0)
	EXPECT_EQ(scroll->get_v_range()->get(), 0);
}

TEST_F(GuiScrollContainer, WheelOverTheEmptyAreaScrolls) {
	show_child(GUI::Size(50, 200));
	// The child covers root x 10 to 60, so at 90 the container is the target itself. It consumes
	// the press, and only the release reaches the box.
	wheel(GUI::Point(90, 20), GUI::BUTTON_WHEEL_DOWN); // right of the narrow child
	EXPECT_EQ(scroll->get_v_range()->get(), 10);
	EXPECT_EQ(take_log(), std::vector<std::string>({ "box:release5(80,10)" })); // the container's own point
}

TEST_F(GuiScrollContainer, ASecondFrameIsRefused) {
	show_child(GUI::Size(300, 200));
	Probe *second = memnew(Probe("second", &log));
	scroll->set_frame(second);
	EXPECT_FALSE(scroll->is_child(second));
	EXPECT_TRUE(scroll->is_child(child));
	EXPECT_EQ(second->get_parent(), nullptr);
	// The refused probe has no parent, so the test frees it.
	memdelete(second);
}

TEST_F(GuiScrollContainer, HugeRangeValuesStayInsideIntPixels) {
	show_child(GUI::Size(300, 200));
	GUI::RangeBase *v = scroll->get_v_range();
	v->set_max(1e300);
	v->set(1e200);
	// Converting 1e200 straight to int would be undefined behaviour. The offset is limited to
	// INT_MAX before it is negated, which keeps the result representable.
	EXPECT_EQ(child_pos().y, -INT_MAX);
}

} // namespace
