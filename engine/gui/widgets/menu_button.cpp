// popup-menu items: the push button with the menu-button look
#include "gui/widgets/menu_button.h"

#include "gui/base/skin_redirect.h"

namespace GUI {

// Gives a push button the look of a menu item and makes it report itself. Skin lookups exchange
// the button's keys for menu button keys and go on to Button, while presses and toggles leave
// through signals that carry the item. The two constructors tie the check box to toggle mode.
const StyleBox &MenuButton::stylebox(int p_key) {
	static const int from[] = { SB_BUTTON_NORMAL, SB_BUTTON_PRESSED, SB_BUTTON_HOVER, SB_BUTTON_FOCUS, SB_BUTTON_CHECKED, SB_BUTTON_UNCHECKED };
	static const int to[] = { SB_MENUBUTTON_NORMAL, SB_MENUBUTTON_PRESSED, SB_MENUBUTTON_HOVER, SB_MENUBUTTON_FOCUS, SB_MENUBUTTON_CHECKED, SB_MENUBUTTON_UNCHECKED };
	return Button::stylebox(redirect_skin_key(p_key, from, to));
}

int MenuButton::font(int) {
	return Button::font(FONT_MENUBUTTON);
}

int MenuButton::bitmap(int p_key) {
	static const int from[] = { BITMAP_BUTTON_CHECKED, BITMAP_BUTTON_UNCHECKED };
	static const int to[] = { BITMAP_MENUBUTTON_CHECKED, BITMAP_MENUBUTTON_UNCHECKED };
	return Button::bitmap(redirect_skin_key(p_key, from, to));
}

int MenuButton::constant(int p_key) {
	// Decided by each item, not by the skin, so plain and checkable items can stand in one menu;
	// the bool converts to 1 or 0.
	if (p_key == C_BUTTON_HAS_CHECKBOX)
		return checkable;
	if (p_key == C_BUTTON_LABEL_ALIGN_CENTER)
		return 0;
	static const int from[] = { C_BUTTON_SEPARATION, C_BUTTON_EXTRA_MARGIN, C_BUTTON_DISPLACEMENT, C_BUTTON_CHECKBOX_SIZE };
	static const int to[] = { C_MENUBUTTON_SEPARATION, C_MENUBUTTON_EXTRA_MARGIN, C_MENUBUTTON_DISPLACEMENT, C_MENUBUTTON_CHECKBOX_SIZE };
	return Button::constant(redirect_skin_key(p_key, from, to));
}

Color MenuButton::color(int p_key) {
	static const int from[] = { COLOR_BUTTON_FONT, COLOR_BUTTON_FONT_HOVER, COLOR_BUTTON_SHORTCUT_FONT };
	static const int to[] = { COLOR_MENUBUTTON_FONT, COLOR_MENUBUTTON_FONT_HOVER, COLOR_MENUBUTTON_SHORTCUT_FONT };
	return Button::color(redirect_skin_key(p_key, from, to));
}

String MenuButton::get_type() {
	return "MenuButton";
}

// Passing this lets one handler read ID and userdata from whichever item was pressed.
void MenuButton::pressed() {
	item_pressed_signal.call(this);
}

void MenuButton::toggled(bool p_checked) {
	item_toggled_signal.call(this, p_checked);
}

// p_icon has no default here, so MenuButton() without arguments picks the text constructor and is
// not ambiguous. checkable gets its value only after Button's constructor has run.
MenuButton::MenuButton(int p_icon, bool p_checkable) :
		Button(p_icon),
		checkable(p_checkable) {
	set_toggle_mode(p_checkable);
}

MenuButton::MenuButton(const String &p_text, int p_icon, bool p_checkable) :
		Button(p_text, p_icon),
		checkable(p_checkable) {
	set_toggle_mode(p_checkable);
}

} // namespace GUI
