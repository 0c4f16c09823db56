#ifndef MENU_BUTTON_H
#define MENU_BUTTON_H

#include "gui/widgets/button.h"

namespace GUI {

// One item of a popup menu: a Button with the menu-button look, an item ID
// and opaque user data that the menu assigns, and an optional check box
// (checkable implies toggle mode). It reports each completed press, and
// each toggle, together with itself, so one menu handler serves every item.
class MenuButton : public Button {
	bool checkable;

public:
	int ID = -1; // -1 on a button made outside a menu
	void *userdata = nullptr;

	Signal<Method1<MenuButton *> > item_pressed_signal;
	Signal<Method2<MenuButton *, bool> > item_toggled_signal;

	const StyleBox &stylebox(int p_key) override;
	int font(int p_key) override;
	int bitmap(int p_key) override;
	int constant(int p_key) override;
	Color color(int p_key) override;
	String get_type() override;
	void pressed() override;
	void toggled(bool p_checked) override;

	bool is_checkable() const { return checkable; }
	bool is_checked() const { return is_pressed(); }
	void set_checked(bool p_checked) { set_pressed(p_checked); }

	explicit MenuButton(int p_icon, bool p_checkable = false);
	explicit MenuButton(const String &p_text = String(), int p_icon = -1, bool p_checkable = false);
};

} // namespace GUI

#endif
