// option boxes: a button showing the option chosen from its popup
#include "gui/widgets/option_box.h"

#include "gui/base/skin_redirect.h"
#include "gui/widgets/popup_menu.h"

namespace GUI {

// Shows the chosen option on the button and dresses the button in the option box skin. A choice in
// the popup first updates the stored ID, icon and text and is then signalled, while a selection
// made by code takes the same path without the signal. Skin lookups replace the button's keys and
// then defer to Button.
const StyleBox &OptionBox::stylebox(int p_key) {
	static const int from[] = { SB_BUTTON_NORMAL, SB_BUTTON_PRESSED, SB_BUTTON_HOVER, SB_BUTTON_FOCUS, SB_BUTTON_CHECKED, SB_BUTTON_UNCHECKED };
	static const int to[] = { SB_OPTIONBOX_NORMAL, SB_OPTIONBOX_PRESSED, SB_OPTIONBOX_HOVER, SB_OPTIONBOX_FOCUS, -1, -1 };
	return Button::stylebox(redirect_skin_key(p_key, from, to));
}

int OptionBox::font(int) {
	return Button::font(FONT_OPTIONBOX);
}

int OptionBox::constant(int p_key) {
	if (p_key == C_BUTTON_HAS_CHECKBOX || p_key == C_BUTTON_LABEL_ALIGN_CENTER || p_key == C_BUTTON_CHECKBOX_SIZE)
		return 0;
	static const int from[] = { C_BUTTON_SEPARATION, C_BUTTON_EXTRA_MARGIN, C_BUTTON_DISPLACEMENT };
	static const int to[] = { C_OPTIONBOX_SEPARATION, C_OPTIONBOX_EXTRA_MARGIN, C_OPTIONBOX_DISPLACEMENT };
	return Button::constant(redirect_skin_key(p_key, from, to));
}

Color OptionBox::color(int p_key) {
	static const int from[] = { COLOR_BUTTON_FONT, COLOR_BUTTON_FONT_HOVER };
	static const int to[] = { COLOR_OPTIONBOX_FONT, COLOR_OPTIONBOX_FONT_HOVER };
	return Button::color(redirect_skin_key(p_key, from, to));
}

String OptionBox::get_type() {
	return "OptionBox";
}

// The one place that changes selected, which keeps the ID in step with the icon and text shown.
void OptionBox::show_option(int p_id, int p_icon, const String &p_text) {
	selected = p_id;
	set_icon(p_icon);
	set_text(p_text);
}

void OptionBox::select(int p_id) {
	PopUpMenu *popup = get_popup();
	if (popup) {
		// Without this test an unknown ID would blank the button, because the popup answers it
		// with an empty text and icon -1.
		if (popup->has_ID(p_id))
			show_option(p_id, popup->get_item_icon(p_id), popup->get_item_text(p_id));
		return;
	}
	const Vector<Entry> &entries = get_entries();
	for (int i = 0; i < entries.size(); i++) {
		// Separators are passed over whatever ID they hold, as they are no option to show.
		if (!entries[i].separator && entries[i].id == p_id) {
			show_option(p_id, entries[i].icon, entries[i].text);
			return;
		}
	}
}

String OptionBox::get_text(int p_id) {
	PopUpMenu *popup = get_popup();
	return popup ? popup->get_item_text(p_id) : String();
}

// Selects before signalling, so a slot already sees the new option in get_selected. Choosing the
// option already shown signals again.
void OptionBox::item_chosen(int p_id) {
	select(p_id);
	selected_signal.call(p_id);
}

OptionBox::OptionBox(const String &p_text, int p_icon) :
		PopupMenuButton(p_text, p_icon) {}

} // namespace GUI
