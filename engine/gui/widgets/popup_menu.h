#ifndef POPUP_MENU_H
#define POPUP_MENU_H

#include "gui/base/window.h"

namespace GUI {

class MenuButton;
class PopUpMenuItem;
class VBoxContainer;

// A popup window listing plain, checkable and separator items top to
// bottom; choosing one hides the menu and reports the item's ID. The menu
// keeps no item list of its own: every item is a PopUpMenuItem (a
// MenuButton reporting straight to the menu) in item_vb and
// carries its ID, user data and state, separators are HSeparators there.
// item_vb's element list runs newest first, so lookups by ID answer for the
// most recently added item of an ID. auto_id is the ID the next item
// without one receives.
class PopUpMenu : public Window {
	friend class PopUpMenuItem;

	VBoxContainer *item_vb = nullptr; // child of vb; replaced by clear
	VBoxContainer *vb = nullptr; // the root frame, carries the background
	int auto_id = 0;

	int claim_id(const int *p_id);
	PopUpMenuItem *new_item(int p_icon, const String &p_text, bool p_checkable);
	void add_plain(int p_icon, const String &p_text, const int *p_id, void *p_userdata, int p_shortcut, bool p_flag, const Method *p_callable);
	void add_checkable(int p_icon, const String &p_text, const int *p_id, bool p_checked, void *p_userdata, const Method1<bool> *p_callable);
	MenuButton *find_item(int p_id);
	void menu_item_pressed(MenuButton *p_item);
	void menu_item_toggled(MenuButton *p_item, bool p_checked);

public:
	Signal<Method2<int, void *> > selected_id_userdata_signal;
	Signal<Method3<int, bool, void *> > checked_id_userdata_signal;
	Signal<Method1<int> > selected_id_signal;
	Signal<Method2<int, bool> > checked_id_signal;
	Signal<Method> pre_show_signal;

	void skin_changed() override;

	void add_item(const String &p_text, int p_id, void *p_userdata, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_item(const String &p_text, void *p_userdata, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_item(int p_icon, const String &p_text, int p_id, void *p_userdata, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_item(int p_icon, const String &p_text, void *p_userdata, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_item(const String &p_text, const Method &p_callable, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_item(int p_icon, const String &p_text, const Method &p_callable, int p_shortcut = 0, bool p_shortcut_flag = false);
	void add_check_item(const String &p_text, int p_id, bool p_checked, void *p_userdata);
	void add_check_item(const String &p_text, bool p_checked, void *p_userdata);
	void add_check_item(int p_icon, const String &p_text, int p_id, bool p_checked, void *p_userdata);
	void add_check_item(int p_icon, const String &p_text, bool p_checked, void *p_userdata);
	void add_check_item(const String &p_text, const Method1<bool> &p_callable, bool p_checked);
	void add_check_item(int p_icon, const String &p_text, const Method1<bool> &p_callable, bool p_checked);
	void add_separator();
	void clear();

	bool is_item_checked(int p_id);
	String get_item_text(int p_id);
	int get_item_icon(int p_id);
	void *get_item_userdata(int p_id);
	bool has_ID(int p_id);

	void popup();
	void popup(const Point &p_pos);

	explicit PopUpMenu(Window *p_parent);
};

} // namespace GUI

#endif
