// dialogs asking for a number, a text, an answer or an option
#include "gui/dialogs/input_dialogs.h"

#include "gui/base/life_watch.h"
#include "gui/base/range.h"
#include "gui/containers/box_container.h"
#include "gui/containers/center_container.h"
#include "gui/containers/combo_box.h"
#include "gui/containers/margin_group.h"
#include "gui/containers/spin_box.h"
#include "gui/containers/window_box.h"
#include "gui/dialogs/centered.h"
#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/line_edit.h"
#include "gui/widgets/list.h"
#include "os/memory.h"

namespace GUI {

namespace {

// A centred "Ok" button at the end of p_group, pressing which calls p_member.
template <class T>
void add_ok_button(MarginGroup *p_group, T *p_dialog, void (T::*p_member)()) {
	// Each caller forms the pointer to its private confirm in its own constructor, where access is
	// allowed, so this helper needs no friendship.
	Button *ok = memnew(Button("Ok"));
	p_group->add_frame(centered(ok));
	Method confirm;
	confirm.set(p_dialog, p_member);
	ok->pressed_signal.connect(confirm);
}

// Focuses p_edit, with its text selected, as the dialog opens.
void prepare_field(LineEdit *p_edit) {
	if (p_edit->get_window() && p_edit->get_focus_mode() != FOCUS_NONE)
		p_edit->get_window()->set_focus(p_edit);
	// With the text selected, typing replaces the proposed value instead of adding to it.
	if (!p_edit->get_text().empty())
		p_edit->select_all();
}

} // namespace

// The limits are set before the value because the range clamps it: after an earlier 0 to 10,
// setting 50 ahead of a new maximum of 100 would leave 10.
void NumericInputDialog::show(const String &p_text, double p_min, double p_max, double p_step, double p_value) {
	group->set_label_text(p_text);
	RangeBase *range = spin_box->get_range();
	if (range) {
		range->set_min(p_min);
		range->set_max(p_max);
		range->set_step(p_step);
		range->set(p_value);
	}
	prepare_field(spin_box->get_line_edit());
	Window::show();
}

// The spin box has already stored a typed number: it connected first.
void NumericInputDialog::confirm() {
	hide();
	RangeBase *range = spin_box->get_range();
	// Reports the range's value, already clamped and rounded, and not the field's text; without a
	// range it reports 0.
	entered_number_signal.call(range ? range->get() : 0.0);
}

// The text can be ignored, since confirm takes the number from the range.
void NumericInputDialog::text_entered(String) {
	confirm();
}

NumericInputDialog::NumericInputDialog(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_CENTER) {
	group = memnew(MarginGroup("Enter a Number:"));
	set_root_frame(group);
	spin_box = memnew(SpinBox);
	group->add_frame(spin_box);
	add_ok_button(group, this, &NumericInputDialog::confirm);
	Method1<String> entered;
	entered.set(this, &NumericInputDialog::text_entered);
	// Connecting after the spin box has been built keeps this handler behind the spin box's own,
	// which confirm relies on.
	spin_box->get_line_edit()->text_enter_signal.connect(entered);
}

void StringInputDialog::show(const String &p_text, const String &p_default) {
	group->set_label_text(p_text);
	// Set before prepare_field, which selects whatever text the field then holds.
	line_edit->set_text(p_default);
	prepare_field(line_edit);
	Window::show();
}

// An empty text is reported like any other. The dialog is already hidden when handlers run, so
// they may show it again for another text.
void StringInputDialog::confirm() {
	hide();
	entered_string_signal.call(line_edit->get_text());
}

void StringInputDialog::text_entered(String) {
	confirm();
}

StringInputDialog::StringInputDialog(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_CENTER) {
	group = memnew(MarginGroup("Enter a Number:"));
	set_root_frame(group);
	line_edit = memnew(LineEdit);
	group->add_frame(line_edit);
	add_ok_button(group, this, &StringInputDialog::confirm);
	Method1<String> entered;
	entered.set(this, &StringInputDialog::text_entered);
	line_edit->text_enter_signal.connect(entered);
}

// Shared by the constructor and clear. It sets both button_hb and button_center, and adds the row
// at the end of the window box, below the question.
void QuestionInputDialog::build_button_row() {
	button_hb = memnew(HBoxContainer);
	button_hb->set_separation(5);
	button_center = centered(button_hb);
	window_box->add_frame(button_center);
}

// The row owns the returned button, so the pointer is good only until clear. Ids are not compared,
// so two buttons added with the same id give the same answer.
Button *QuestionInputDialog::add_button(int p_id, const String &p_text) {
	Button *button = memnew(Button(p_text));
	button_hb->add_frame(button);
	Method1<int> handler;
	handler.set(this, &QuestionInputDialog::answer);
	Method pressed;
	// pressed_signal carries no argument, so the id is bound in: a button added with id 2 calls
	// answer(2), which emits 2.
	pressed.bind(handler, p_id);
	button->pressed_signal.connect(pressed);
	return button;
}

// Hides first, so a handler can ask the next question with the same dialog.
void QuestionInputDialog::answer(int p_id) {
	hide();
	button_pressed_signal.call(p_id);
}

void QuestionInputDialog::show(const String &p_text) {
	label->set_text(p_text);
	Window::show();
}

void QuestionInputDialog::clear() {
	memdelete(button_center); // with the row and its buttons
	// Must follow at once, as button_hb and button_center point to deleted frames until it sets
	// them again.
	build_button_row();
}

QuestionInputDialog::QuestionInputDialog(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_CENTER) {
	window_box = memnew(WindowBox("", true));
	set_root_frame(window_box);
	label = memnew(Label("Question"));
	window_box->add_frame(label);
	build_button_row();
}

// Options are reported by position: the first one added after a clear has index 0.
void OptionInputDialog::add_option(const String &p_text) {
	combo->add_string(p_text, -1);
}

void OptionInputDialog::clear() {
	combo->clear();
}

void OptionInputDialog::show(const String &p_text) {
	group->set_label_text(p_text);
	Window::show();
}

// The one dialog that reports before it hides.
void OptionInputDialog::confirm() {
	// -1 stands for no list; the test below then keeps the dialog open without a report.
	int index = combo->get_list() ? combo->get_list()->get_selected(0) : -1;
	if (index < 0)
		return;
	// A handler may delete this dialog, so hide runs only if the watch still finds it alive.
	LifeWatch self(this);
	option_selected_signal.call(index, combo->get_string(index));
	if (self.alive())
		hide();
}

OptionInputDialog::OptionInputDialog(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_CENTER) {
	group = memnew(MarginGroup("Choose:"));
	set_root_frame(group);
	combo = memnew(ComboBox(ComboBox::MODE_SELECT));
	group->add_frame(combo);
	// Only the button leads to confirm; picking a row in the list just changes the selection.
	add_ok_button(group, this, &OptionInputDialog::confirm);
}

} // namespace GUI
