-- Everyday widgets on screen: a form written as nested tables for load_gui
-- (a button, a line edit and a list in a column) takes clicks and keys
-- through the event translator at the places its frames were laid out, and
-- the skin's button and list boxes show which state each is in. Run after
-- check.lua and on_screen.lua, as a game's main.lua.

skin:set_stylebox(GUI.SB_BUTTON_NORMAL, flat(0, 0, 255))
skin:set_stylebox(GUI.SB_BUTTON_PRESSED, flat(255, 0, 0))
skin:set_stylebox(GUI.SB_LIST_SELECTED, flat(0, 255, 0))
open_screen()

local form = {}
content:add_frame(load_gui(form, {
	type = GUI.VBoxContainer,
	{ type = { GUI.Button, "OK" }, name = "ok" },
	{ type = GUI.LineEdit, name = "edit" },
	{ type = GUI.List, name = "list", add_args = { 1 } }, -- stretches over the rest
}), 1)
for _, text in ipairs({ "alpha", "beta", "gamma" }) do
	form.list:add_string(text)
end

local pressed, entered, selected = 0, {}, {}
-- The object of the connections: a slot holds its object weakly, so an
-- object only the connection holds would end it at the next collection.
receiver = {}
form.ok.pressed_signal:connect(receiver, function() pressed = pressed + 1 end)
form.edit.text_enter_signal:connect(receiver, function(_, p_text) table.insert(entered, p_text) end)
form.list.selected_signal:connect(receiver, function(_, p_row) table.insert(selected, p_row) end)

draw_and_read() -- lays the form out before input arrives

-- The button: pressed while the mouse holds it, normal once released and
-- left. The pixel sits near its left edge (inside the focus outline),
-- beside the centred text.
local ok_size = form.ok:get_size_cache()
local on_button = point_of(form.ok, 4, math.floor(ok_size.y / 2))
check("button normal", draw_and_read(on_button), "0,0,255")
mouse_button(on_button, true)
check("button held", draw_and_read(on_button), "255,0,0")
mouse_button(on_button, false)
move_to(GUI.Point(630, 470))
check("button released and left", draw_and_read(on_button), "0,0,255")
check("pressed once", pressed, 1)

-- The line edit: typed text comes back with Return.
click(point_of(form.edit, 4, 2))
type_key(KEY_h, "h")
type_key(KEY_i, "i")
type_key(KEY_RETURN)
check("text entered", table.concat(entered, "|"), "hi")
check("line edit text", form.edit:get_text(), "hi")

-- The list: rows start below its box's top margin, one font line and the
-- list spacing apart.
local row_height = painter:get_font_height(skin:get_font(GUI.FONT_LIST)) + skin:get_constant(GUI.C_LIST_SPACING)
local list_box = skin:get_stylebox(GUI.SB_LIST_NORMAL)
local top = painter:get_stylebox_margin(list_box, GUI.MARGIN_TOP)
local right = painter:get_stylebox_margin(list_box, GUI.MARGIN_RIGHT)
local second_row_middle = top + row_height + math.floor(row_height / 2)
click(point_of(form.list, 8, second_row_middle))
check("row selected", table.concat(selected, "|"), "1")
check("selected row", form.list:get_selected(), 1)
-- Right of the row's short text.
check("row background", draw_and_read(point_of(form.list, -right - 2, second_row_middle)), "0,255,0")

close_screen()
