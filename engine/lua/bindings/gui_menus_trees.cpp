// Hand-written entries of the widgets package: menus, boxes, tabs, trees.
#include "lua/bindings/gui_menus_trees.h"

#include <tolua++.h>

#include "gui/widgets/tree.h"
#include "gui/widgets/tree_item.h"
#include "lua/bindings/handwritten_checks.h"
#include "lua/lua_number.h"
#include "lua/lua_object_boxes.h"

int gui_icon_get_bitmap(GUI::Icon *p_self) {
	return p_self->get_bitmap();
}

void gui_icon_set_bitmap(GUI::Icon *p_self, int p_bitmap) {
	p_self->set_bitmap(p_bitmap);
}

void gui_tab_bar_set_tab(GUI::TabBar *p_self, int p_index) {
	p_self->set_tab(p_index);
}

void gui_combo_box_set_string(GUI::ComboBox *p_self, const String &p_text, int p_index) {
	p_self->set_string(p_index, p_text);
}

void gui_popup_button_add_icon(GUI::PopupMenuButton *p_self, int p_icon) {
	p_self->add_item(p_icon, String());
}

namespace {

// The walk steps its column by one; a column kept inside [-1, columns - 1]
// keeps the step from overflowing and finds what the given one would.
int walk_start_column(const GUI::Tree *p_tree, int p_column) {
	if (p_column < -1)
		return -1;
	return p_column < p_tree->get_columns() ? p_column : p_tree->get_columns() - 1;
}

} // namespace

int gui_tree_get_selected_from(lua_State *L) {
	tolua_Error error;
	bool passed = tolua_isusertype(L, 1, "GUI::Tree", 0, &error) && tolua_isusertype(L, 2, "GUI::TreeItem", 0, &error) && tolua_isnumber(L, 3, 1, &error) && tolua_isnoobj(L, 4, &error);
	check_arguments(L, passed, "get_selected", &error);
	GUI::Tree *self = check_self<GUI::Tree>(L, "get_selected");
	GUI::TreeItem *item = static_cast<GUI::TreeItem *>(tolua_tousertype(L, 2, nullptr));
	int column = walk_start_column(self, lua_number_to_integer<int>(tolua_tonumber(L, 3, 0)));
	bool found = (!item || item->get_tree() == self) && self->get_selected(item, column);
	lua_pushboolean(L, found);
	lua_push_object(L, found ? item : nullptr, "GUI::TreeItem");
	lua_pushnumber(L, found ? column : 0);
	return 3;
}
