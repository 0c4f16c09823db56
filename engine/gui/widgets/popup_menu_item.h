#ifndef POPUP_MENU_ITEM_H
#define POPUP_MENU_ITEM_H

#include "gui/widgets/menu_button.h"

namespace GUI {

class PopUpMenu;

// An item of a PopUpMenu: a MenuButton that reports its presses and toggles
// to its menu by a direct call, before its own signals. A connection per
// item would make each added item pay for every signal already connected
// to the menu, and a menu of many items quadratic to build. The menu owns
// its items, so the pointer never outlives it; it is set once the item is
// set up, so the initial check state reaches no one.
class PopUpMenuItem : public MenuButton {
	PopUpMenu *menu = nullptr;

public:
	void report_to(PopUpMenu *p_menu) { menu = p_menu; }
	void pressed() override;
	void toggled(bool p_checked) override;

	PopUpMenuItem(const String &p_text, int p_icon, bool p_checkable);
};

} // namespace GUI

#endif
