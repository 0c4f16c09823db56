#ifndef BINDINGS_GUI_MENUS_TREES_H
#define BINDINGS_GUI_MENUS_TREES_H

#include <lua.hpp>

#include "gui/containers/combo_box.h"
#include "gui/containers/spin_box.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/widgets/icon.h"
#include "gui/widgets/popup_menu_button.h"
#include "gui/widgets/tab_bar.h"

// Hand-written entries of the widgets package (gui_widgets.pkg) for its
// menus, boxes, tabs, icons and trees.

// Whether set_range(r, true) and set_custom_filesystem(fs, true) kept what
// they were given as their own (the owning mark).
inline bool lua_ownership_taken(const GUI::SpinBox *p_box, const GUI::RangeBase *p_range) {
	return p_range && p_box->get_range() == p_range && p_box->owns_range();
}
inline bool lua_ownership_taken(const GUI::FileDialog *p_dialog, const GUI::FileSystem *p_file_system) {
	return p_file_system && p_dialog->get_file_system() == p_file_system && p_dialog->owns_file_system();
}

// Icon:get_bitmap() and Icon:set_bitmap(id): the stored id, and a new one
// (the icon then re-checks its minimum size and redraws, through the
// virtual table, so a script icon's overrides see both).
int gui_icon_get_bitmap(GUI::Icon *p_self);
void gui_icon_set_bitmap(GUI::Icon *p_self, int p_bitmap);

// TabBar:set_tab(index): stores the index unchecked, emits nothing, redraws.
void gui_tab_bar_set_tab(GUI::TabBar *p_self, int p_index);

// ComboBox:set_string(text, index): scripts give the text first.
void gui_combo_box_set_string(GUI::ComboBox *p_self, const String &p_text, int p_index);

// add_item(icon) of an option or menu box: an icon item with an empty text,
// the next automatic id, no shortcut and the flag set.
void gui_popup_button_add_icon(GUI::PopupMenuButton *p_self, int p_icon);

// Tree:get_selected(item, column = 0) -> found, item, column: the next
// selected cell after that one (nil: from the root's first cell on). An
// item of another tree, or of none, finds nothing; a column outside the
// tree counts as its last (or, below 0, as before its first).
int gui_tree_get_selected_from(lua_State *L);

#endif
