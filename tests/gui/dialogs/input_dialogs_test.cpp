/*
 * Opens the message, number, text, question and option dialogs on the test's root window, answers
 * them by click or key and checks the outcome. One log object receives the signals of all but the
 * message box, and adds to each entry whether the watched dialog was visible at that moment. This
 * pins down the order of reporting and hiding: the option dialog reports while still shown, the
 * number, text and question dialogs once hidden. A test therefore has to set the watched window
 * before it answers.
 */
#include "gui/base/range.h"
#include "gui/containers/box_container.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/spin_box.h"
#include "gui/containers/window_box.h"
#include "gui/dialogs/input_dialogs.h"
#include "gui/dialogs/message_box.h"
#include "gui/menu_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"

namespace {

// Logs the dialogs' results as "<signal>:<value>".
class DialogSignals : public SignalTarget {
public:
	std::vector<std::string> log;
	// While this is null every entry reads "(hidden)", whatever the dialog does.
	GUI::Window *watched = nullptr;

	// Evaluated inside the signal handler, so it captures visibility during the report and not
	// after the click has finished.
	std::string state() const { return watched && watched->is_visible() ? "(shown)" : "(hidden)"; }
	// The value is cut to an integer, so 10.0 is logged as "number:10" plus the state.
	void number(double p_value) { log.push_back("number:" + std::to_string(int(p_value)) + state()); }
	void text(String p_text) { log.push_back("text:" + TextSignals::ascii(p_text) + state()); }
	void button(int p_id) { log.push_back("button:" + std::to_string(p_id) + state()); }
	void option(int p_index, String p_text) { log.push_back("option:" + std::to_string(p_index) + ":" + TextSignals::ascii(p_text) + state()); }
	std::vector<std::string> take() {
		std::vector<std::string> taken;
		taken.swap(log);
		return taken;
	}
};

class GuiDialogs : public GuiMenuTest {
protected:
	DialogSignals signals;

	// Matches the caption exactly, including case, and gives null when no button has it. The
	// question test relies on that null to show that buttons are gone.
	static GUI::Button *button(GUI::Window *p_dialog, const char *p_text) {
		return find_in<GUI::Button>(p_dialog, [p_text](GUI::Button *b) { return ascii(b->get_text()) == p_text; });
	}
	static bool has_label(GUI::Window *p_dialog, const char *p_text) {
		return find_in<GUI::Label>(p_dialog, [p_text](GUI::Label *l) { return ascii(l->get_text()) == p_text; }) != nullptr;
	}
};

TEST_F(GuiDialogs, MessageBoxOkOnlyHides) {
	GUI::MessageBox *box = memnew(GUI::MessageBox(root));
	EXPECT_FALSE(box->is_visible());
	box->show("Saved");
	EXPECT_TRUE(box->is_visible());
	EXPECT_TRUE(has_label(box, "Saved"));
	// This box spells its caption "OK", while the other dialogs' button is found as "Ok".
	EXPECT_EQ(box->get_ok_button(), button(box, "OK"));
	click_frame(box->get_ok_button());
	EXPECT_FALSE(box->is_visible());
}

TEST_F(GuiDialogs, NumericDialogShowsTheRangedValueAndReportsIt) {
	GUI::NumericInputDialog *dialog = memnew(GUI::NumericInputDialog(root));
	signals.watched = dialog;
	Method1<double> number;
	number.set(&signals, &DialogSignals::number);
	dialog->entered_number_signal.connect(number);
	// The last argument is the starting value. 15 lies outside 0 to 10, so the field starts at 10.
	dialog->show("How many?", 0, 10, 1, 15);
	GUI::LineEdit *field = dialog->get_spin_box()->get_line_edit();
	EXPECT_EQ(ascii(field->get_text()), "10"); // clamped by the range
	EXPECT_TRUE(has_label(dialog, "How many?"));
	click_frame(button(dialog, "Ok"));
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "number:10(hidden)" }));

	// The same dialog is shown again with a value in range, and the signal connected earlier still
	// reports.
	dialog->show("How many?", 0, 10, 1, 3);
	EXPECT_EQ(dialog->get_focused_child(), field);
	EXPECT_TRUE(field->has_selection());
	// Without the selection the digit would join the 3, and 37 or 73 would be clamped to 10
	// instead of giving 7.
	type("7"); // replaces the selected text
	press_key(KEY_RETURN);
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "number:7(hidden)" }));
}

TEST_F(GuiDialogs, StringDialogOffersItsDefaultSelected) {
	GUI::StringInputDialog *dialog = memnew(GUI::StringInputDialog(root));
	EXPECT_TRUE(has_label(dialog, "Enter a Number:")); // until show names it
	signals.watched = dialog;
	Method1<String> text;
	text.set(&signals, &DialogSignals::text);
	dialog->entered_string_signal.connect(text);
	GUI::LineEdit *field = dialog->get_line_edit();

	// An empty default leaves nothing to select.
	dialog->show("Name", "");
	EXPECT_FALSE(field->has_selection());
	dialog->hide();
	dialog->show("Name", "abc");
	EXPECT_TRUE(has_label(dialog, "Name"));
	EXPECT_EQ(dialog->get_focused_child(), field);
	EXPECT_EQ(field->get_selection_begin(), 0);
	// The end is exclusive, so 0 to 3 covers all of "abc" and the next typed key replaces it.
	EXPECT_EQ(field->get_selection_end(), 3);
	type("xy");
	press_key(KEY_RETURN);
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "text:xy(hidden)" }));
}

TEST_F(GuiDialogs, QuestionDialogReportsTheButtonsId) {
	GUI::QuestionInputDialog *dialog = memnew(GUI::QuestionInputDialog(root));
	signals.watched = dialog;
	Method1<int> answered;
	answered.set(&signals, &DialogSignals::button);
	dialog->button_pressed_signal.connect(answered);
	EXPECT_TRUE(has_label(dialog, "Question"));
	// The ids are the caller's own numbers and not positions: the second button reports 4, not 1.
	dialog->add_button(3, "Yes");
	GUI::Button *no = dialog->add_button(4, "No");
	dialog->show("Sure?");
	click_frame(no);
	EXPECT_FALSE(dialog->is_visible());
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "button:4(hidden)" }));

	// Removes the earlier buttons, so the dialog can be reused with a new set; the connection made
	// above stays.
	dialog->clear();
	dialog->add_button(8, "Ok");
	dialog->show("Again?");
	EXPECT_EQ(button(dialog, "Yes"), nullptr);
	EXPECT_EQ(button(dialog, "No"), nullptr);
	click_frame(button(dialog, "Ok"));
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "button:8(hidden)" }));
	// The box returned by get_vb is still the dialog's root frame after clear, so clearing
	// replaces the contents and not the container.
	EXPECT_EQ(dialog->get_vb(), dialog->get_root_frame());
}

TEST_F(GuiDialogs, OptionDialogNeedsAChoiceAndReportsBeforeHiding) {
	GUI::OptionInputDialog *dialog = memnew(GUI::OptionInputDialog(root));
	signals.watched = dialog;
	Method2<int, String> option;
	option.set(&signals, &DialogSignals::option);
	dialog->option_selected_signal.connect(option);
	dialog->add_option("first");
	dialog->add_option("second");
	// Leaves the combo without a selection, which the first click on the button depends on.
	dialog->get_combo()->get_list()->unselect(-1);
	dialog->show("Pick");
	click_frame(button(dialog, "Ok"));
	EXPECT_TRUE(dialog->is_visible()); // nothing selected: stays open
	EXPECT_TRUE(signals.take().empty());

	dialog->get_combo()->select(1);
	// Focus goes to the combo's own line edit, so that Return arrives there. Unlike in the number
	// and text dialogs, it sends no result.
	dialog->set_focus(dialog->get_combo()->get_line_edit());
	press_key(KEY_RETURN); // the field does not confirm
	EXPECT_TRUE(signals.take().empty());
	click_frame(button(dialog, "Ok"));
	EXPECT_FALSE(dialog->is_visible());
	// The index counts from 0, so "second" is 1. The dialog is still visible when the handler runs
	// and hidden by the time the click returns.
	EXPECT_EQ(signals.take(), (std::vector<std::string>{ "option:1:second(shown)" }));

	dialog->clear();
	EXPECT_EQ(dialog->get_combo()->get_size(), 0);
}

} // namespace
