#ifndef MENU_BOX_H
#define MENU_BOX_H

#include "gui/widgets/popup_menu_button.h"

namespace GUI {

// A button that opens a popup of commands right below it and reports the
// chosen command's ID; its own text never changes.
class MenuBox : public PopupMenuButton {
protected:
	int popup_height() const override { return 100; }
	void item_chosen(int p_id) override;

public:
	Signal<Method1<int> > item_selected_signal;

	const StyleBox &stylebox(int p_key) override;
	int font(int p_key) override;
	int constant(int p_key) override;
	Color color(int p_key) override;
	String get_type() override;

	explicit MenuBox(const String &p_text = String(), int p_icon = -1);
};

} // namespace GUI

#endif
