#include "gui/base/range.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/spin_box.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "gui/widgets/text_controls_test_support.h"

namespace {

using GUI::Point;
using GUI::Size;

class GuiSpinComboTest : public GuiTextTest {
protected:
	TextSignals signals;

	GUI::SpinBox *spin() { return place(memnew(GUI::SpinBox), Point(10, 10), Size(120, 20)); }
	// Replaces the field's text and presses Return in it.
	void enter(GUI::LineEdit *p_edit, const char *p_text) {
		p_edit->set_text(p_text);
		root->set_focus(p_edit);
		press_key(KEY_RETURN);
	}
};

TEST_F(GuiSpinComboTest, SpinBoxCommitsTypedNumbers) {
	GUI::SpinBox *box = spin();
	GUI::LineEdit *edit = box->get_line_edit();
	EXPECT_EQ(ascii(edit->get_text()), "0");
	click(Point(10 + 120 - 3, 12)); // the stepper's upper half
	EXPECT_EQ(ascii(edit->get_text()), "1");

	box->get_range()->set_step(0.5);
	enter(edit, "2.3");
	EXPECT_EQ(box->get_range()->get(), 2.5);
	EXPECT_EQ(ascii(edit->get_text()), "2.5");

	box->get_range()->set_step(1);
	box->get_range()->set(2);
	enter(edit, "2.00"); // the same value: no change, the text stays
	EXPECT_EQ(ascii(edit->get_text()), "2.00");
	enter(edit, "2.2"); // rounds back to 2 and is written again
	EXPECT_EQ(ascii(edit->get_text()), "2");

	edit->set_text("7");
	root->clear_focus(); // leaving the field commits
	EXPECT_EQ(box->get_range()->get(), 7);
	box->set_suffix(" m");
	EXPECT_EQ(ascii(edit->get_text()), "7");
}

TEST_F(GuiSpinComboTest, SpinBoxRangesChangeHands) {
	GUI::SpinBox *box = spin();
	GUI::RangeBase *own = box->get_range();
	box->set_range(own, true); // held again: only the flag
	own->set(3);
	EXPECT_EQ(ascii(box->get_line_edit()->get_text()), "3");

	GUI::Range other;
	box->set_range(&other, false); // the first range is deleted here
	other.set(10);
	EXPECT_EQ(ascii(box->get_line_edit()->get_text()), "10");
	click(Point(10 + 120 - 3, 12));
	EXPECT_EQ(other.get(), 11); // the stepper drives the new range

	box->set_range(nullptr);
	enter(box->get_line_edit(), "5"); // no range: the commit is ignored
	EXPECT_EQ(other.get(), 11);
	content->remove(box);
	memdelete(box); // before the lent range
}

TEST_F(GuiSpinComboTest, ComboBoxAddsAndShowsEntries) {
	GUI::ComboBox *combo = place(memnew(GUI::ComboBox(GUI::ComboBox::MODE_SELECT)), Point(10, 10), Size(150, 20));
	Method1<int> picked;
	picked.set(&signals, &TextSignals::index);
	combo->selected_signal.connect(picked);
	combo->add_string("a");
	EXPECT_EQ(ascii(combo->get_string()), "a");
	EXPECT_EQ(combo->get_selected(), 0);
	combo->add_string("b");
	EXPECT_EQ(ascii(combo->get_string()), "a");
	combo->set_string(1, "B"); // not selected: the field stays
	EXPECT_EQ(ascii(combo->get_string()), "a");
	combo->get_list()->select(1); // picked in the popup
	EXPECT_EQ(ascii(combo->get_string()), "B");
	EXPECT_EQ(signals.take(), std::vector<std::string>({ "index:0", "index:1" }));
}

TEST_F(GuiSpinComboTest, ComboBoxPopupHeight) {
	skin.set_constant(GUI::C_COMBOBOX_POPUP_MAX_HEIGHT, 200);
	GUI::ComboBox *combo = place(memnew(GUI::ComboBox(GUI::ComboBox::MODE_SELECT)), Point(10, 10), Size(150, 20));
	click(Point(15, 15)); // the read-only field opens the popup
	EXPECT_FALSE(combo->get_popup()->is_visible()); // nothing to show
	for (int i = 0; i < 50; i++)
		combo->add_string("entry");
	click(Point(15, 15));
	ASSERT_TRUE(combo->get_popup()->is_visible());
	EXPECT_EQ(combo->get_popup()->get_size().y, 200);
	EXPECT_EQ(combo->get_popup()->get_size().x, 150);
	EXPECT_EQ(combo->get_popup()->get_pos().y, 30);
}

TEST_F(GuiSpinComboTest, ComboBoxModesOnReturn) {
	GUI::ComboBox *adder = place(memnew(GUI::ComboBox(GUI::ComboBox::MODE_ADD)), Point(10, 10), Size(150, 20));
	enter(adder->get_line_edit(), "new");
	EXPECT_EQ(adder->get_size(), 1);
	EXPECT_EQ(ascii(adder->get_string(0)), "new");
	EXPECT_EQ(ascii(adder->get_string()), "");

	GUI::ComboBox *editor = place(memnew(GUI::ComboBox(GUI::ComboBox::MODE_EDIT)), Point(10, 40), Size(150, 20));
	editor->add_string("old");
	enter(editor->get_line_edit(), "renamed");
	EXPECT_EQ(ascii(editor->get_string(0)), "renamed");
}

// The popup and its list follow the combo box between windows; without a
// window the entries live on.
TEST_F(GuiSpinComboTest, ComboBoxMovesBetweenWindows) {
	GUI::ComboBox *combo = place(memnew(GUI::ComboBox), Point(10, 10), Size(150, 20));
	combo->add_string("kept");
	content->remove(combo);
	EXPECT_EQ(combo->get_popup(), nullptr);
	EXPECT_EQ(combo->get_size(), 1);

	GUI::Window *other = memnew(GUI::Window(root, GUI::Window::MODE_NORMAL, GUI::Window::SIZE_NORMAL));
	GUI::FixedContainer *other_content = memnew(GUI::FixedContainer);
	other->set_root_frame(other_content);
	other_content->add_frame(combo, Point(), Size(150, 20));
	ASSERT_TRUE(combo->get_popup());
	EXPECT_EQ(combo->get_popup()->get_parent(), other);
	EXPECT_EQ(ascii(combo->get_string(0)), "kept");
	other_content->remove(combo);
	memdelete(other);
	memdelete(combo); // out of any window: it owns its list
}

} // namespace
