#ifndef OPTION_BOX_H
#define OPTION_BOX_H

#include "gui/widgets/popup_menu_button.h"

namespace GUI {

// A button showing the chosen one of a popup's options (its text and
// icon); pressing it opens the options right below it. selected is the ID
// shown, 0 until an option is selected.
class OptionBox : public PopupMenuButton {
	int selected = 0;

	void show_option(int p_id, int p_icon, const String &p_text);

protected:
	int popup_height() const override { return 0; }
	void item_chosen(int p_id) override;

public:
	Signal<Method1<int> > selected_signal;

	const StyleBox &stylebox(int p_key) override;
	int font(int p_key) override;
	int constant(int p_key) override;
	Color color(int p_key) override;
	String get_type() override;

	// An ID no item has changes nothing.
	void select(int p_id);
	int get_selected() const { return selected; }
	// Of the item in the popup; empty without a popup.
	String get_text(int p_id);
	using Button::get_text;

	explicit OptionBox(const String &p_text = String(), int p_icon = -1);
};

} // namespace GUI

#endif
