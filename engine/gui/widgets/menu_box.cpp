// menu boxes: a button opening a popup of commands
#include "gui/widgets/menu_box.h"

#include "gui/base/skin_redirect.h"

namespace GUI {

// Dresses the shared button code in the menu box skin and passes on the popup's choices. Each skin
// lookup swaps the button's key for the menu box's own and then asks Button, so the drawing code
// needs no change. In the paired tables an entry and its replacement share a position.
const StyleBox &MenuBox::stylebox(int p_key) {
	static const int from[] = { SB_BUTTON_NORMAL, SB_BUTTON_PRESSED, SB_BUTTON_HOVER, SB_BUTTON_FOCUS, SB_BUTTON_CHECKED, SB_BUTTON_UNCHECKED };
	static const int to[] = { SB_MENUBOX_NORMAL, SB_MENUBOX_PRESSED, SB_MENUBOX_HOVER, SB_MENUBOX_FOCUS, -1, -1 };
	return Button::stylebox(redirect_skin_key(p_key, from, to));
}

int MenuBox::font(int) {
	return Button::font(FONT_MENUBOX);
}

int MenuBox::constant(int p_key) {
	// Answered before any skin lookup, so no skin can give a menu box a check box or a centred
	// label.
	if (p_key == C_BUTTON_HAS_CHECKBOX || p_key == C_BUTTON_LABEL_ALIGN_CENTER || p_key == C_BUTTON_CHECKBOX_SIZE)
		return 0;
	static const int from[] = { C_BUTTON_SEPARATION, C_BUTTON_EXTRA_MARGIN, C_BUTTON_DISPLACEMENT };
	static const int to[] = { C_MENUBOX_SEPARATION, C_MENUBOX_EXTRA_MARGIN, C_MENUBOX_DISPLACEMENT };
	return Button::constant(redirect_skin_key(p_key, from, to));
}

Color MenuBox::color(int p_key) {
	return Button::color(p_key == COLOR_BUTTON_FONT ? COLOR_MENUBOX_FONT : p_key);
}

String MenuBox::get_type() {
	return "MenuBox";
}

// Only forwards the ID; the button's text and icon stay as they are.
void MenuBox::item_chosen(int p_id) {
	item_selected_signal.call(p_id);
}

MenuBox::MenuBox(const String &p_text, int p_icon) :
		PopupMenuButton(p_text, p_icon) {}

} // namespace GUI
