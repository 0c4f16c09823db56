/*
 * Drives the window box, tab bar, tab box, color picker, scroll box and margin group through
 * simulated mouse and keyboard input, then checks the resulting positions, selections, ranges and
 * signals. Tests that need a dialog build one with open_dialog, find title row widgets by type
 * name and turn their centres into root-window points for click and move_to. Slots append text to
 * the inherited log, so a test can assert both which signals fired and their order. Skin constants
 * are set before the widgets that depend on them are created, and laid-out geometry is read after
 * a layout pass.
 */
#include "gui/widgets/controls_test_support.h"

#include <cmath>

#include "gui/containers/margin_group.h"
#include "gui/containers/scroll_box.h"
#include "gui/containers/tab_box.h"
#include "gui/containers/window_box.h"
#include "gui/widgets/color_picker.h"
#include "gui/widgets/window_button.h"

namespace {

class GuiPanels : public GuiControlsTest {
protected:
	// Shares the fixture's log, so text written by the slots comes back through take_log.
	ControlSignals slots{ &log };
	GUI::Window *dialog = nullptr;
	GUI::WindowBox *box = nullptr;

	// A 200 x 150 dialog at (50, 40) framed by a window box.
	void open_dialog(bool p_close_button) {
		dialog = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
		box = memnew(GUI::WindowBox("Title", p_close_button));
		dialog->set_root_frame(box);
		dialog->set_size(GUI::Size(200, 150));
		dialog->set_pos(GUI::Point(50, 40));
		dialog->show();
		frame_pass();
	}
	// Walks the title row in child order and returns the first frame whose type string matches, or
	// null when there is none. The null result is how a test proves that no close button was
	// built.
	GUI::Frame *title_row_child(const char *p_type) {
		GUI::HBoxContainer *row = box->get_top_hb();
		for (GUI::Container::ChildIterator i = row->first_child(); i.frame; i = row->next_child(i)) {
			if (i.frame->get_type() == String(p_type))
				return i.frame;
		}
		return nullptr;
	}
	// The centre of p_frame in root-window coordinates.
	GUI::Point centre_of(GUI::Frame *p_frame) {
		return p_frame->get_window()->get_global_pos() + p_frame->get_global_pos() + p_frame->get_size_cache() / 2;
	}
	// Several signals may share this one slot. The log then holds plain index entries, and only
	// their order tells which signal wrote them.
	void connect_index(Signal<Method1<int> > &p_signal) {
		Method1<int> m;
		m.set(&slots, &ControlSignals::index);
		p_signal.connect(m);
	}
};

TEST_F(GuiPanels, WindowBoxCloseButtonHidesItsWindow) {
	open_dialog(true);
	GUI::Frame *close = title_row_child("Base Button");
	ASSERT_TRUE(close);
	EXPECT_EQ(close->get_focus_mode(), GUI::FOCUS_NONE);
	click(centre_of(close));
	EXPECT_FALSE(dialog->is_visible());
	// The click only hid the window. It still exists and must be freed before open_dialog replaces
	// the pointer.
	memdelete(dialog);

	open_dialog(false);
	EXPECT_FALSE(title_row_child("Base Button"));
	memdelete(dialog);
}

// The slot frees the dialog, and the button with it, while the button is still handling the click.
// After that the test must not touch dialog or box, which is why it has no memdelete of its own at
// the end.
TEST_F(GuiPanels, ACloseButtonWhoseSlotDeletesItsDialogEndsThePress) {
	open_dialog(true);
	struct Closer : SignalTarget {
		GUI::Window *dialog;
		void run() { memdelete(dialog); }
	} closer;
	closer.dialog = dialog;
	Method run;
	run.set(&closer, &Closer::run);
	// The cast relies on the type string "Base Button" identifying a BaseButton, since
	// title_row_child returns only a plain Frame.
	static_cast<GUI::BaseButton *>(title_row_child("Base Button"))->pressed_signal.connect(run);
	click(centre_of(title_row_child("Base Button")));
	// (10, 10) lies outside the dialog's old rectangle, which began at (50, 40), so the pointer
	// leaves the place where the deleted button was.
	move_to(GUI::Point(10, 10));
	frame_pass(); // nothing of the dialog is left to reach
}

TEST_F(GuiPanels, DraggingTheTitleBarMovesTheWindowExactly) {
	open_dialog(true);
	GUI::Point grip = centre_of(box->get_window_top());
	move_to(grip);
	press();
	// The dialog opened at (50, 40), so an offset of (10, -3) must land it on (60, 37) with no
	// drift.
	move_to(grip + GUI::Point(10, -3), GUI::BUTTON_MASK_LEFT);
	EXPECT_EQ(dialog->get_pos(), GUI::Point(60, 37));
	release();

	for (int button : { GUI::BUTTON_MIDDLE, GUI::BUTTON_RIGHT }) {
		// The grip is worked out again because the left-button drag has already moved the title
		// bar.
		grip = centre_of(box->get_window_top());
		move_to(grip);
		press(button);
		// The mask bit for button n is bit n - 1. Dragging with the middle or right button must
		// leave the dialog at (60, 37).
		move_to(grip + GUI::Point(10, -3), 1 << (button - 1));
		release(button);
		EXPECT_EQ(dialog->get_pos(), GUI::Point(60, 37)) << button;
	}
	// Calls the handler directly with a relative motion of (1, 1). The left bit counts even when
	// the right one is also set, so (60, 37) becomes (61, 38).
	box->get_window_top()->mouse_motion(GUI::Point(), GUI::Point(1, 1), GUI::BUTTON_MASK_LEFT | GUI::BUTTON_MASK_RIGHT);
	EXPECT_EQ(dialog->get_pos(), GUI::Point(61, 38));
	memdelete(dialog);
}

TEST_F(GuiPanels, WindowBoxSpacerTakesTheSkinGap) {
	skin.set_constant(GUI::C_WINDOWBOX_SPACER, 7);
	skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 2);
	open_dialog(false);
	GUI::Widget *page = memnew(GUI::Widget);
	box->add_frame(page, 1);
	frame_pass();
	int title_bottom = box->get_child_pos(box->get_top_hb()).y + box->get_child_size(box->get_top_hb()).y;
	int content_top = page->get_global_pos().y;
	// The spacer is a child of its own in the box, so the separation of 2 applies on both sides of
	// its 7 pixels, giving 11.
	EXPECT_EQ(content_top - title_bottom, 2 + 7 + 2);
	memdelete(dialog);
}

TEST_F(GuiPanels, TabBarKeysSkipHiddenTabs) {
	GUI::TabBar *bar = place(memnew(GUI::TabBar), GUI::Point(10, 10), GUI::Size(300, 30));
	for (const char *text : { "a", "b", "c" })
		bar->add_tab(text);
	bar->set_tab_visible(1, false);
	connect_index(bar->pre_tab_changed_signal);
	connect_index(bar->tab_changed_signal);
	root->set_focus(bar);
	key_down(KEY_RIGHT);
	EXPECT_EQ(bar->get_selected_tab(), 2);
	// The first entry is the outgoing tab from the pre-change signal and the second is the new
	// tab. Tab 1 is hidden, so the key goes from 0 straight to 2.
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "index:0", "index:2" }));
	key_down(KEY_RIGHT); // no tab further right: handled, nothing changes
	key_down(KEY_LEFT);
	EXPECT_EQ(bar->get_selected_tab(), 0);
	bar->select_tab(0);
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "index:2", "index:0" })); // the same index emits nothing

	// Valid indices are 0 to 2. Reading index 3 yields false and writing index -1 changes nothing
	// here, but each leaves one report, hence the two messages below.
	EXPECT_FALSE(bar->is_tab_visible(3));
	bar->set_tab_visible(-1, true);
	std::vector<std::string> messages = report_messages();
	ASSERT_EQ(messages.size(), 2u);
	for (const std::string &message : messages) {
		// Searching backwards from position 0 can match only at the start, which makes this a
		// prefix test.
		EXPECT_EQ(message.rfind("GUI: gui/widgets/tab_bar.cpp:", 0), 0u) << message;
		EXPECT_NE(message.find(" - INVALID TAB"), std::string::npos) << message;
	}
	take_reports();
}

TEST_F(GuiPanels, TabBarClicksSelectTheTabUnderThePointer) {
	skin.set_constant(GUI::C_TABBAR_CENTERED, 0);
	skin.set_constant(GUI::C_TABBAR_TAB_SEPARATOR, 0);
	GUI::TabBar *bar = place(memnew(GUI::TabBar), GUI::Point(10, 10), GUI::Size(300, 30));
	bar->add_tab("a");
	bar->add_tab("b", true); // in front, and current keeps its number
	EXPECT_EQ(bar->get_tab_count(), 2);
	EXPECT_EQ(bar->get_selected_tab(), 0);
	redraw();
	// Default skin: left box of 5, the raised "b" 4 + 6 + 4 wide, then "a".
	click(GUI::Point(10 + 5 + 14 + 3, 35));
	EXPECT_EQ(bar->get_selected_tab(), 1);
}

TEST_F(GuiPanels, TabBoxRaisesPagesWithTheirTabs) {
	GUI::TabBox *tabs = place(memnew(GUI::TabBox), GUI::Point(0, 0), GUI::Size(300, 200));
	GUI::Widget *first = memnew(GUI::Widget), *second = memnew(GUI::Widget), *third = memnew(GUI::Widget);
	tabs->add_frame("one", first);
	tabs->add_frame("two", second);
	tabs->add_frame("three", third);
	EXPECT_TRUE(first->is_visible());
	tabs->raise(2);
	EXPECT_EQ(tabs->get_tabs()->get_selected_tab(), 2);
	EXPECT_TRUE(third->is_visible());
	EXPECT_FALSE(first->is_visible());
	// Raising by frame changes the visible page but not the tab bar, so page two shows while tab 2
	// stays selected. Raising by index, as above, changes both.
	tabs->raise_frame(second);
	EXPECT_TRUE(second->is_visible());
	EXPECT_EQ(tabs->get_tabs()->get_selected_tab(), 2); // the tab stays
	tabs->get_tabs()->select_tab(0);
	EXPECT_TRUE(first->is_visible());
}

TEST_F(GuiPanels, ColorPickerAnnouncesOnlySliderChanges) {
	GUI::ColorPicker *picker = place(memnew(GUI::ColorPicker(true)), GUI::Point(0, 0), GUI::Size(300, 100));
	Method changed;
	changed.set(&slots, &ControlSignals::plain);
	picker->color_changed_signal.connect(changed);
	EXPECT_TRUE(same_color(picker->get_color(), GUI::Color(0, 0, 0, 255)));
	EXPECT_EQ(picker->get_alpha(), 255);

	picker->set_color(GUI::Color(10, 20, 30, 40));
	EXPECT_EQ(picker->get_slider(1)->get_range()->get(), 20);
	// The alpha value is separate from the color's own a component. Passing a color whose a is 40
	// leaves the alpha at 255, and an explicit 300 is limited to 255.
	EXPECT_EQ(picker->get_alpha(), 255);
	picker->set_color(GUI::Color(10, 20, 30, 40), 300);
	EXPECT_EQ(picker->get_alpha(), 255);
	EXPECT_TRUE(take_log().empty());

	picker->get_slider(0)->get_range()->set(128); // as a drag of R ends
	EXPECT_TRUE(same_color(picker->get_color(), GUI::Color(128, 20, 30, 40)));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "changed" }));
	picker->get_slider(3)->get_range()->set(7);
	EXPECT_EQ(picker->get_alpha(), 7);
	EXPECT_EQ(picker->get_color().a, 40); // alpha stays apart
}

TEST_F(GuiPanels, ColorPickerSliderDragEmitsOnce) {
	// Sliders without margins and a 16-pixel grabber: the area is the width - 16.
	skin.set_stylebox(GUI::SB_SLIDER_NORMAL_H, GUI::StyleBox());
	skin.set_constant(GUI::C_SLIDER_GRABBER_SIZE, 16);
	GUI::ColorPicker *picker = place(memnew(GUI::ColorPicker(false)), GUI::Point(0, 0), GUI::Size(600, 100));
	Method changed;
	changed.set(&slots, &ControlSignals::plain);
	picker->color_changed_signal.connect(changed);
	// Without the alpha option there is no fourth slider, and asking for it gives null.
	EXPECT_FALSE(picker->get_slider(3));
	GUI::Slider *red = picker->get_slider(0);
	int area = red->get_size_cache().x - 16;
	// With at least 255 pixels of travel, one pixel changes the value by at most 1, so the search
	// below cannot step over 128 and loop forever. For an area of 300 it stops at dx 150, where
	// 127.5 rounds up to 128.
	ASSERT_GE(area, 255);
	int dx = 0;
	while (std::lround(255.0 * dx / area) != 128)
		dx++;
	GUI::Point start = red->get_global_pos() + red->get_size_cache() / 2; // a drag starts anywhere on it
	// Confirms that the press will reach the red slider itself and not some frame lying over it.
	ASSERT_EQ(root->find_frame_at(start), red);
	move_to(start);
	press();
	move_to(start + GUI::Point(dx, 0), GUI::BUTTON_MASK_LEFT);
	release();
	EXPECT_TRUE(same_color(picker->get_color(), GUI::Color(128, 0, 0, 255)));
	EXPECT_EQ(take_log(), (std::vector<std::string>{ "changed" }));
}

TEST_F(GuiPanels, ScrollBoxShowsBarsOnlyWhenThereIsSomethingToScroll) {
	GUI::ScrollBox *scroll = place(memnew(GUI::ScrollBox(true)), GUI::Point(0, 0), GUI::Size(200, 150));
	EXPECT_FALSE(scroll->get_v_scrollbar()->is_visible());
	EXPECT_FALSE(scroll->get_h_scrollbar()->is_visible());
	GUI::Widget *page = memnew(GUI::Widget);
	page->set_minimum_size(GUI::Size(100, 600));
	scroll->set_frame(page);
	GUI::Widget *ignored = memnew(GUI::Widget);
	scroll->set_frame(ignored); // silently refused
	// A refused frame is not adopted, so the test still owns it and has to free it.
	memdelete(ignored);
	expect_no_reports();
	frame_pass();
	frame_pass();
	EXPECT_TRUE(scroll->get_v_scrollbar()->is_visible());
	// The page is 100 wide in a box of 200, so there is nothing to scroll sideways, while its
	// height of 600 exceeds 150.
	EXPECT_FALSE(scroll->get_arrow(GUI::LEFT)->is_visible());
	GUI::ArrowButton *down = scroll->get_arrow(GUI::DOWN);
	ASSERT_TRUE(down->is_visible());
	double page_size = scroll->get_v_range()->get_page();
	// A page of zero would make the expected step zero too, and the last check would pass without
	// any scrolling.
	ASSERT_GT(page_size, 0);
	click(centre_of(down));
	EXPECT_EQ(scroll->get_v_range()->get(), std::round(page_size / 4));
}

TEST_F(GuiPanels, MarginGroupIndentsItsContent) {
	skin.set_constant(GUI::C_MARGIN_GROUP_SPACER_SIZE, 12);
	skin.set_constant(GUI::C_BOX_CONTAINER_DEFAULT_SEPARATION, 3);
	GUI::MarginGroup *group = memnew(GUI::MarginGroup("Group"));
	GUI::Widget *inner = memnew(GUI::Widget);
	inner->set_minimum_size(GUI::Size(20, 20));
	group->add_frame(inner);
	place(group, GUI::Point(0, 0), GUI::Size(200, 100));
	// The content follows a 12-pixel spacer and one separation of 3, so it starts at x 15.
	EXPECT_EQ(inner->get_global_pos().x, 12 + 3);
}

} // namespace
