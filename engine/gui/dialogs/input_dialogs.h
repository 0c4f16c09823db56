#ifndef INPUT_DIALOGS_H
#define INPUT_DIALOGS_H

#include "gui/base/window.h"

namespace GUI {

class Button;
class CenterContainer;
class ComboBox;
class HBoxContainer;
class Label;
class LineEdit;
class MarginGroup;
class SpinBox;
class WindowBox;

// Popup dialogs that ask for one value and report it through a signal when
// confirmed; Escape, a click outside or a close button hide them without
// a report. Each is built whole by its constructor and hidden until its
// show; every frame is the window's.

// A number in a spin box; "Ok" or Return in the field confirms.
class NumericInputDialog : public Window {
	MarginGroup *group;
	SpinBox *spin_box;

	void confirm();
	void text_entered(String p_text);

public:
	Signal<Method1<double> > entered_number_signal;

	// The value is clamped and rounded by the range.
	void show(const String &p_text, double p_min, double p_max, double p_step, double p_value = 0);
	using Window::show;
	SpinBox *get_spin_box() const { return spin_box; }

	explicit NumericInputDialog(Window *p_parent);
};

// A line of text; "Ok" or Return in the field confirms.
class StringInputDialog : public Window {
	MarginGroup *group;
	LineEdit *line_edit;

	void confirm();
	void text_entered(String p_text);

public:
	Signal<Method1<String> > entered_string_signal;

	void show(const String &p_text, const String &p_default);
	using Window::show;
	LineEdit *get_line_edit() const { return line_edit; }

	explicit StringInputDialog(Window *p_parent);
};

// A question answered by one of the buttons the caller adds; each button
// reports the id it was added with. button_center holds button_hb.
class QuestionInputDialog : public Window {
	WindowBox *window_box;
	Label *label;
	HBoxContainer *button_hb;
	CenterContainer *button_center;

	void build_button_row();
	void answer(int p_id);

public:
	Signal<Method1<int> > button_pressed_signal;

	Button *add_button(int p_id, const String &p_text);
	void show(const String &p_text);
	using Window::show;
	// A new empty button row takes the old one's place.
	void clear();
	WindowBox *get_vb() const { return window_box; }

	explicit QuestionInputDialog(Window *p_parent);
};

// A choice from a drop-down list; only "Ok" confirms, and only with an
// option selected.
class OptionInputDialog : public Window {
	MarginGroup *group;
	ComboBox *combo;

	void confirm();

public:
	Signal<Method2<int, String> > option_selected_signal;

	void add_option(const String &p_text);
	void clear();
	void show(const String &p_text);
	using Window::show;
	ComboBox *get_combo() const { return combo; }

	explicit OptionInputDialog(Window *p_parent);
};

} // namespace GUI

#endif
