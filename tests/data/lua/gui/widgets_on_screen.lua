-- Everyday widgets on screen: a form written as nested tables for load_gui
-- (a button, a line edit and a list in a column) takes clicks and keys
-- through the event translator at the places its frames were laid out, and
-- the skin's button and list boxes show which state each is in. Run after
-- check.lua, as a game's main.lua.

local main = Main:create()
local renderer = Renderer:get_singleton()
local painter = PainterRenderer:new()
painter:set_screen_size(GUI.Point(640, 480))
local timer = GUI_Timer:new()
local skin = GUI.Skin:new()

local function flat(p_r, p_g, p_b)
	local colour = GUI.Color(p_r, p_g, p_b)
	return GUI.StyleBox(0, colour, colour, colour)
end
skin:set_stylebox(GUI.SB_ROOT_CONTAINER, flat(0, 0, 0))
skin:set_stylebox(GUI.SB_BUTTON_NORMAL, flat(0, 0, 255))
skin:set_stylebox(GUI.SB_BUTTON_PRESSED, flat(255, 0, 0))
skin:set_stylebox(GUI.SB_LIST_SELECTED, flat(0, 255, 0))

local root = GUI.Window:new(painter, timer, skin)
root:set_size(GUI.Point(640, 480))
local form = {}
root:set_root_frame(load_gui(form, {
	type = GUI.VBoxContainer,
	{ type = { GUI.Button, "OK" }, name = "ok" },
	{ type = GUI.LineEdit, name = "edit" },
	{ type = GUI.List, name = "list", add_args = { 1 } }, -- stretches over the rest
}))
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

local translator = GUI_EventTranslator:new(root)

-- GUI rows count down from the top, the frame buffer's up from the bottom.
local function pixel_text(p_point)
	local c = renderer:read_pixel(p_point.x, 479 - p_point.y)
	return c.r .. "," .. c.g .. "," .. c.b
end

-- One frame of the GUI through an orthographic projection of display
-- pixels; the pixel asked for is read once the frame is drawn, before the
-- swap.
local function draw_and_read(p_point)
	renderer:frame_begin()
	renderer:render_clear(Renderer.CLEAR_COLOR_DEPTH, Color(0, 0, 0, 255), 1)
	renderer:render_set_matrix(Renderer.MATRIX_PROJECTION,
			Matrix4(2 / 640, 0, 0, 0, 0, -2 / 480, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1))
	renderer:render_set_matrix(Renderer.MATRIX_CAMERA, Matrix4())
	renderer:render_set_matrix(Renderer.MATRIX_WORLD, Matrix4())
	renderer:render_primitive_set_material(renderer:get_gui_material())
	timer:poll()
	root:check_for_updates()
	root:redraw_all()
	renderer:frame_end() -- replays what was drawn; the swap comes later
	return p_point and pixel_text(p_point)
end

local function mouse_button(p_point, p_pressed)
	local event = InputEvent:new_local()
	event.type = InputEvent.MOUSE_BUTTON
	event.mouse_button.x = p_point.x
	event.mouse_button.y = p_point.y
	event.mouse_button.button_index = GUI.BUTTON_LEFT
	event.mouse_button.pressed = p_pressed
	translator:push_event(event)
end

local function click(p_point)
	mouse_button(p_point, true)
	mouse_button(p_point, false)
end

local function move_to(p_point)
	local event = InputEvent:new_local()
	event.type = InputEvent.MOUSE_MOTION
	event.mouse_motion.x = p_point.x
	event.mouse_motion.y = p_point.y
	translator:push_event(event)
end

local function type_key(p_scancode, p_character)
	for _, down in ipairs({ true, false }) do
		local event = InputEvent:new_local()
		event.type = InputEvent.KEY
		event.key.scancode = p_scancode
		event.key.unicode = p_character and string.byte(p_character) or 0
		event.key.pressed = down
		translator:push_event(event)
	end
end

-- A point of a frame as laid out, p_x and p_y from its top left corner
-- (negative ones from its right and bottom edges).
local function point_of(p_frame, p_x, p_y)
	local pos, size = p_frame:get_global_pos(), p_frame:get_size_cache()
	local x = p_x < 0 and pos.x + size.x + p_x or pos.x + p_x
	local y = p_y < 0 and pos.y + size.y + p_y or pos.y + p_y
	return GUI.Point(x, y)
end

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

class("Loop", Lua__MainLoop)
function Loop:event(p_event) end
function Loop:request_quit() end
function Loop:init() end
function Loop:finish() end
function Loop:iteration(p_step) return true end
function Loop:draw() draw_and_read() end
local loop = Loop:new()
main:set_main_loop(loop)
main:run()

translator:delete()
root:delete()
painter:delete()
timer:delete()
skin:delete()
print("done")
