// buttons that open a popup menu below themselves
#include "gui/widgets/popup_menu_button.h"

#include "gui/base/life_watch.h"
#include "gui/base/window.h"
#include "gui/widgets/popup_menu.h"
#include "os/memory.h"

namespace GUI {

// Keeps a list of recorded entries and a live popup in step. Adding an entry records it and
// forwards it to the popup when there is one; set_in_window drops a popup left in another window,
// and build_popup replays the record into its successor. A press opens the popup, and the chosen
// ID comes back through on_item_selected, which hands it to the subclass before hiding the menu.
void PopupMenuButton::add_to_popup(const Entry &p_entry) {
	if (p_entry.separator)
		popup->add_separator();
	else if (p_entry.id == -1)
		popup->add_item(p_entry.icon, p_entry.text, nullptr, p_entry.shortcut, p_entry.shortcut_flag);
	else
		popup->add_item(p_entry.icon, p_entry.text, p_entry.id, nullptr, p_entry.shortcut, p_entry.shortcut_flag);
}

void PopupMenuButton::build_popup() {
	popup = memnew(PopUpMenu(get_window()));
	if (!popup)
		return;
	Method1<int> chosen;
	chosen.set(this, &PopupMenuButton::on_item_selected);
	popup->selected_id_signal.connect(chosen);
	for (int i = 0; i < entries.size(); i++)
		add_to_popup(entries[i]);
}

void PopupMenuButton::destroy_popup() {
	if (!popup)
		return;
	memdelete(popup); // unlinks itself from the old window
	popup = nullptr;
}

void PopupMenuButton::set_in_window() {
	Button::set_in_window();
	Window *window = get_window();
	// Being set into the same window again keeps the popup, and with it the items added straight
	// to it.
	if (popup && popup->get_parent() == window)
		return;
	destroy_popup();
	if (window)
		build_popup();
}

void PopupMenuButton::resize(const Size &p_size) {
	Button::resize(p_size);
	size = p_size;
}

// A slot of pre_show_signal may fill the menu, or delete this button.
void PopupMenuButton::pressed() {
	LifeWatch self(this);
	pre_show_signal.call();
	if (!self.alive() || !popup)
		return;
	popup->set_size(Size(size.x, popup_height()));
	Point at = get_global_pos();
	// A button at y 100 that is 24 high opens its popup at y 124.
	popup->popup(Point(at.x, at.y + size.y));
}

void PopupMenuButton::on_item_selected(int p_id) {
	// item_chosen may delete this button, so popup is read only after the watch says it is still
	// alive.
	LifeWatch self(this);
	item_chosen(p_id);
	if (self.alive() && popup)
		popup->hide();
}

void PopupMenuButton::add_item(const String &p_text, int p_id, int p_shortcut, bool p_shortcut_flag) {
	add_item(-1, p_text, p_id, p_shortcut, p_shortcut_flag);
}

void PopupMenuButton::add_item(int p_icon, const String &p_text, int p_id, int p_shortcut, bool p_shortcut_flag) {
	Entry entry;
	entry.text = p_text;
	entry.id = p_id;
	entry.icon = p_icon;
	entry.shortcut = p_shortcut;
	entry.shortcut_flag = p_shortcut_flag;
	entries.push_back(entry);
	if (popup)
		add_to_popup(entry);
}

void PopupMenuButton::add_separator() {
	Entry entry;
	entry.separator = true;
	entries.push_back(entry);
	if (popup)
		add_to_popup(entry);
}

void PopupMenuButton::clear() {
	if (popup)
		popup->clear();
	entries.clear();
}

PopupMenuButton::PopupMenuButton(const String &p_text, int p_icon) :
		Button(p_text, p_icon) {}

PopupMenuButton::~PopupMenuButton() {
	// The popup is a child of the window, not of the button, so it would stay there if it were not
	// deleted here.
	destroy_popup();
}

} // namespace GUI
