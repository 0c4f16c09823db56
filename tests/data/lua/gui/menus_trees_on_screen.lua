-- Menus, an input dialog and a tree on screen, driven as a player would:
-- an item of a popup menu clicked, text typed into a dialog and Return, a
-- row of a tree clicked, each through events pushed to the translator at
-- the places the windows were laid out. Run after check.lua and
-- on_screen.lua, as a game's main.lua.

open_screen()

-- A tree filling the window: the root and two children.
local tree = GUI.Tree:new()
content:add_frame(tree, 1)
local tree_root = tree:create_item()
tree_root:set_text(0, "root")
local rows = {}
for _, name in ipairs({ "x", "y" }) do
	rows[name] = tree:create_item(tree_root)
	rows[name]:set_text(0, name)
end
draw_and_read() -- lays the tree out before input arrives

-- The menu: both items carry an object the script holds; choosing "b"
-- hides the menu before either signal, the one with the user data first.
local holder = GUI.Widget:new()
local menu = GUI.PopUpMenu:new(root)
menu:add_item("a", holder)
menu:add_item("b", holder)
local chosen, chosen_data = {}, nil
menu.selected_id_userdata_signal:connect(menu, function(p_self, p_id, p_data)
	chosen_data = p_data
	table.insert(chosen, "userdata " .. p_id .. (menu:is_visible() and " shown" or " hidden"))
end)
menu.selected_id_signal:connect(menu, function(p_self, p_id)
	table.insert(chosen, "id " .. p_id .. (menu:is_visible() and " shown" or " hidden"))
end)
menu:popup(GUI.Point(20, 20))
draw_and_read()
check("menu shown", menu:is_visible(), true)
-- Two items of one height in a column with the same margins above and
-- below: three quarters down is inside the second one.
local menu_pos, menu_size = menu:get_global_pos(), menu:get_size()
check("menu placed", menu_pos.x .. "," .. menu_pos.y, "20,20")
click(GUI.Point(menu_pos.x + math.floor(menu_size.x / 2), menu_pos.y + math.floor(menu_size.y * 3 / 4)))
check("menu hidden", menu:is_visible(), false)
check("menu signals in order", table.concat(chosen, "|"), "userdata 1 hidden|id 1 hidden")
-- The object's pointer as a light userdata: no box of its own, no
-- metatable, the value the menu keeps for the item.
check("user data is light", type(chosen_data) == "userdata" and getmetatable(chosen_data) == nil, true)
check("user data is not the script's box", rawequal(chosen_data, holder), false)
check("user data of the item", rawequal(chosen_data, menu:get_item_userdata(1)), true)
check("both items hold the same object", rawequal(chosen_data, menu:get_item_userdata(0)), true)

-- The string dialog: typed text reaches the slot once the dialog hid.
local dialog = GUI.StringInputDialog:new(root)
local entered = {}
dialog.entered_string_signal:connect(dialog, function(p_self, p_text)
	table.insert(entered, p_text .. (dialog:is_visible() and " shown" or " hidden"))
end)
dialog:show("Name", "")
draw_and_read()
type_key(KEY_a, "a")
type_key(KEY_b, "b")
type_key(KEY_RETURN)
check("string entered by a hidden dialog", table.concat(entered, "|"), "ab hidden")
check("dialog hidden", dialog:is_visible(), false)

-- The tree: rows start below its box's top margin, two vertical spacings
-- and one font line apart; a child row's text starts two guide widths in.
draw_and_read()
local row_height = painter:get_font_height(skin:get_font(GUI.FONT_TREE)) + 2 * skin:get_constant(GUI.C_TREE_VSPACING)
local tree_box = skin:get_stylebox(GUI.SB_TREE_NORMAL)
local top = painter:get_stylebox_margin(tree_box, GUI.MARGIN_TOP)
local left = painter:get_stylebox_margin(tree_box, GUI.MARGIN_LEFT)
local guide = skin:get_constant(GUI.C_TREE_GUIDE_WIDTH)
check("nothing selected yet", (tree:get_selected(nil)), false)
click(point_of(tree, left + 2 * guide + 8, top + 2 * row_height + math.floor(row_height / 2)))
local found, item, column = tree:get_selected(nil)
check("a row is selected", found, true)
check("the row clicked", item and item:get_text(0), "y")
check("the same item", rawequal(item, rows.y), true)
check("column", column, 0)
check("only that row", (tree:get_selected(item, column)), false)

dialog:delete()
menu:delete()
holder:delete()
close_screen()
