// popup menus of plain, checkable and separator items
#include "gui/widgets/popup_menu.h"

#include "gui/base/life_watch.h"
#include "gui/containers/box_container.h"
#include "gui/widgets/popup_menu_item.h"
#include "gui/widgets/separator.h"
#include "os/memory.h"

namespace GUI {

namespace {

// The ID after p_id; wraps instead of overflowing.
int id_after(int p_id) {
	// Unsigned arithmetic is defined at the limit, where signed overflow is not: 2147483647 is
	// followed by -2147483648.
	return int(unsigned(p_id) + 1u);
}

} // namespace

// An explicit ID moves auto_id past it, also backwards; none takes auto_id.
int PopUpMenu::claim_id(const int *p_id) {
	// The ID comes by pointer so that every int, 0 and -1 included, can be an explicit ID. After
	// an explicit 10 the next automatic ID is 11; an explicit 3 then makes it 4, so IDs can
	// repeat.
	int id = p_id ? *p_id : auto_id;
	auto_id = id_after(id);
	return id;
}

// Null means no memory was left; the callers then return before claim_id, so a failed add uses up
// no ID.
PopUpMenuItem *PopUpMenu::new_item(int p_icon, const String &p_text, bool p_checkable) {
	PopUpMenuItem *item = memnew(PopUpMenuItem(p_text, p_icon, p_checkable));
	if (item)
		item_vb->add_frame(item, 0);
	return item;
}

void PopUpMenu::add_plain(int p_icon, const String &p_text, const int *p_id, void *p_userdata, int p_shortcut, bool p_flag, const Method *p_callable) {
	PopUpMenuItem *item = new_item(p_icon, p_text, false);
	if (!item)
		return;
	item->ID = claim_id(p_id);
	item->userdata = p_userdata;
	item->set_shurtcut(p_shortcut, p_flag);
	if (p_callable)
		item->pressed_signal.connect(*p_callable);
	// The item entered the column before its shortcut was set, so its own size is checked again
	// first and the column's after it.
	item->check_minimum_size();
	item->update();
	item_vb->adjust_minimum_size();
	item->report_to(this);
}

void PopUpMenu::add_checkable(int p_icon, const String &p_text, const int *p_id, bool p_checked, void *p_userdata, const Method1<bool> *p_callable) {
	PopUpMenuItem *item = new_item(p_icon, p_text, true);
	if (!item)
		return;
	item->ID = claim_id(p_id);
	item->userdata = p_userdata;
	if (p_callable)
		item->toggled_signal.connect(*p_callable);
	item->set_checked(p_checked);
	item->update();
	item_vb->adjust_minimum_size();
	// Linked to the menu only after set_checked, so giving the initial state cannot reach
	// menu_item_toggled and hide the menu.
	item->report_to(this);
}

void PopUpMenu::add_item(const String &p_text, int p_id, void *p_userdata, int p_shortcut, bool p_shortcut_flag) {
	// The address of the parameter is enough, since claim_id copies the value before this call
	// returns.
	add_plain(-1, p_text, &p_id, p_userdata, p_shortcut, p_shortcut_flag, nullptr);
}

void PopUpMenu::add_item(const String &p_text, void *p_userdata, int p_shortcut, bool p_shortcut_flag) {
	add_plain(-1, p_text, nullptr, p_userdata, p_shortcut, p_shortcut_flag, nullptr);
}

void PopUpMenu::add_item(int p_icon, const String &p_text, int p_id, void *p_userdata, int p_shortcut, bool p_shortcut_flag) {
	add_plain(p_icon, p_text, &p_id, p_userdata, p_shortcut, p_shortcut_flag, nullptr);
}

void PopUpMenu::add_item(int p_icon, const String &p_text, void *p_userdata, int p_shortcut, bool p_shortcut_flag) {
	add_plain(p_icon, p_text, nullptr, p_userdata, p_shortcut, p_shortcut_flag, nullptr);
}

// The item takes an automatic ID and null user data, and the menu's own signals report it besides
// the callable.
void PopUpMenu::add_item(const String &p_text, const Method &p_callable, int p_shortcut, bool p_shortcut_flag) {
	add_plain(-1, p_text, nullptr, nullptr, p_shortcut, p_shortcut_flag, &p_callable);
}

void PopUpMenu::add_item(int p_icon, const String &p_text, const Method &p_callable, int p_shortcut, bool p_shortcut_flag) {
	add_plain(p_icon, p_text, nullptr, nullptr, p_shortcut, p_shortcut_flag, &p_callable);
}

void PopUpMenu::add_check_item(const String &p_text, int p_id, bool p_checked, void *p_userdata) {
	add_checkable(-1, p_text, &p_id, p_checked, p_userdata, nullptr);
}

void PopUpMenu::add_check_item(const String &p_text, bool p_checked, void *p_userdata) {
	add_checkable(-1, p_text, nullptr, p_checked, p_userdata, nullptr);
}

void PopUpMenu::add_check_item(int p_icon, const String &p_text, int p_id, bool p_checked, void *p_userdata) {
	add_checkable(p_icon, p_text, &p_id, p_checked, p_userdata, nullptr);
}

void PopUpMenu::add_check_item(int p_icon, const String &p_text, bool p_checked, void *p_userdata) {
	add_checkable(p_icon, p_text, nullptr, p_checked, p_userdata, nullptr);
}

void PopUpMenu::add_check_item(const String &p_text, const Method1<bool> &p_callable, bool p_checked) {
	add_checkable(-1, p_text, nullptr, p_checked, nullptr, &p_callable);
}

void PopUpMenu::add_check_item(int p_icon, const String &p_text, const Method1<bool> &p_callable, bool p_checked) {
	add_checkable(p_icon, p_text, nullptr, p_checked, nullptr, &p_callable);
}

// Uses no ID, so the automatic numbering runs on across separators.
void PopUpMenu::add_separator() {
	HSeparator *separator = memnew(HSeparator);
	if (separator)
		item_vb->add_frame(separator, 0);
}

// The new column keeps the skin's separation: only the first one has 1.
void PopUpMenu::clear() {
	memdelete(item_vb); // leaves vb by itself
	item_vb = memnew(VBoxContainer);
	vb->add_frame(item_vb, 0);
	// Drops the size the removed items needed; numbering then starts again at 0.
	set_size(Size(1, 1));
	auto_id = 0;
}

MenuButton *PopUpMenu::find_item(int p_id) {
	for (Container::ChildIterator i = item_vb->first_child(); i.frame; i = item_vb->next_child(i)) {
		// Separators share this column and have no ID, so the type name is checked before the
		// cast. An item class that returned another name here would not be found by any lookup.
		if (i.frame->get_type() == "MenuButton" && static_cast<MenuButton *>(i.frame)->ID == p_id)
			return static_cast<MenuButton *>(i.frame);
	}
	return nullptr;
}

// False also stands for an unknown ID; has_ID tells the two apart.
bool PopUpMenu::is_item_checked(int p_id) {
	MenuButton *item = find_item(p_id);
	return item && item->is_checked();
}

String PopUpMenu::get_item_text(int p_id) {
	MenuButton *item = find_item(p_id);
	return item ? item->get_text() : String();
}

// -1 is the answer both for an unknown ID and for an item added without an icon.
int PopUpMenu::get_item_icon(int p_id) {
	MenuButton *item = find_item(p_id);
	return item ? item->get_icon() : -1;
}

void *PopUpMenu::get_item_userdata(int p_id) {
	MenuButton *item = find_item(p_id);
	return item ? item->userdata : nullptr;
}

bool PopUpMenu::has_ID(int p_id) {
	return find_item(p_id) != nullptr;
}

// A slot of pre_show_signal may rebuild the items or delete the menu.
void PopUpMenu::popup() {
	LifeWatch self(this);
	pre_show_signal.call();
	if (!self.alive())
		return;
	show();
	clear_focus(); // no item is focused until the keyboard moves there
}

void PopUpMenu::popup(const Point &p_pos) {
	LifeWatch self(this);
	// Runs before the position is set and the window shown, so a slot can still fill or change the
	// menu for this opening.
	pre_show_signal.call();
	if (!self.alive())
		return;
	set_pos(p_pos);
	show();
	clear_focus();
}

void PopUpMenu::menu_item_pressed(MenuButton *p_item) {
	// Copied first, because hiding the menu or a slot that rebuilds it may end the item's life.
	// The signal with user data goes out first, and the plain one follows only if the menu
	// survived it.
	int id = p_item->ID;
	void *userdata = p_item->userdata;
	hide();
	LifeWatch self(this);
	selected_id_userdata_signal.call(id, userdata);
	if (self.alive())
		selected_id_signal.call(id);
}

// A toggle closes the menu just as a press does, and follows the same order: copy, hide, then
// signal while the menu lives.
void PopUpMenu::menu_item_toggled(MenuButton *p_item, bool p_checked) {
	int id = p_item->ID;
	void *userdata = p_item->userdata;
	hide();
	LifeWatch self(this);
	checked_id_userdata_signal.call(id, p_checked, userdata);
	if (self.alive())
		checked_id_signal.call(id, p_checked);
}

// Only the background: the items read the skin at every draw anyway.
void PopUpMenu::skin_changed() {
	Skin *skin = get_skin();
	if (skin)
		vb->set_stylebox_override(skin->get_stylebox(SB_POPUP_MENU_BG));
}

PopUpMenu::PopUpMenu(Window *p_parent) :
		Window(p_parent, MODE_POPUP, SIZE_NORMAL) {
	vb = memnew(VBoxContainer);
	set_root_frame(vb);
	item_vb = memnew(VBoxContainer);
	vb->add_frame(item_vb, 0);
	item_vb->set_separation(1);
	// Window's constructor cannot reach this override, so the first background is set here, once
	// vb exists.
	PopUpMenu::skin_changed();
}

} // namespace GUI
