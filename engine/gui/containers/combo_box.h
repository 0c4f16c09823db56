#ifndef COMBO_BOX_H
#define COMBO_BOX_H

#include "gui/containers/box_container.h"

namespace GUI {

class ArrowButton;
class LineEdit;
class List;

// A field with a drop-down list of choices. The mode decides what typing
// does: nothing (MODE_SELECT, the field is read-only and a click opens the
// list), edit the selected entry (MODE_EDIT), add an entry (MODE_ADD) or
// free text (MODE_HINTER). The popup exists exactly while the combo box is
// in a window, as a child of that window; the list lives in it then, and
// belongs to the combo box directly while there is no popup, so the
// entries survive moving the combo box between windows.
class ComboBox : public HBoxContainer {
public:
	enum Mode {
		MODE_SELECT = 0,
		MODE_EDIT = 1,
		MODE_ADD = 2,
		MODE_HINTER = 3
	};

	// The popup's root frame: draws the combo popup's box as its background.
	class HBCCombo : public HBoxContainer {
	public:
		const StyleBox &stylebox(int p_key) override;
	};

private:
	HBCCombo *popup_box = nullptr; // the popup's root frame
	int mode;
	LineEdit *line_edit = nullptr; // a child
	ArrowButton *arrow = nullptr; // a child
	Size size; // the size last given to resize
	Window *popup = nullptr; // a child of the combo box's window
	List *list = nullptr;

	void build_popup();
	void destroy_popup();
	void open_popup();
	void on_picked(int p_index);
	void on_text_entered(String p_text);
	void show_first_selected();
	void after_add(bool p_was_empty, const String &p_text);

public:
	Signal<Method1<int> > selected_signal;

	void set_in_window() override;
	void resize(const Size &p_size) override;
	void skin_changed() override;
	String get_type() override;

	LineEdit *get_line_edit() const { return line_edit; }
	List *get_list() const { return list; }
	Window *get_popup() const { return popup; }
	int get_size() const;
	int get_selected() const;
	String get_string() const;
	String get_string(int p_index) const;
	int find_string_index(const String &p_text) const;
	void add_string(const String &p_text, int p_position = -1);
	void add_sorted_string(const String &p_text);
	void set_string(int p_index, const String &p_text);
	void erase(int p_index);
	void select(int p_index);
	void clear();

	explicit ComboBox(int p_mode = MODE_SELECT);
	~ComboBox() override;
};

} // namespace GUI

#endif
