// popup menu items: menu buttons that report straight to their menu
#include "gui/widgets/popup_menu_item.h"

#include "gui/base/life_watch.h"
#include "gui/widgets/popup_menu.h"

namespace GUI {

// The menu's slots may delete the menu and with it this item. A checkable
// item reports its toggles only.
void PopUpMenuItem::pressed() {
	LifeWatch self(this);
	if (menu && !is_checkable())
		menu->menu_item_pressed(this);
	if (self.alive())
		MenuButton::pressed();
}

void PopUpMenuItem::toggled(bool p_checked) {
	LifeWatch self(this);
	if (menu)
		menu->menu_item_toggled(this, p_checked);
	if (self.alive())
		MenuButton::toggled(p_checked);
}

PopUpMenuItem::PopUpMenuItem(const String &p_text, int p_icon, bool p_checkable) :
		MenuButton(p_text, p_icon, p_checkable) {
}

} // namespace GUI
