-- A GUI on screen: the engine painter, timer and a skin carry a root window
-- whose expanding centre container holds a script widget drawing a red
-- square; input goes through the event translator and a theme recolours
-- the background. arg[1] is the folder holding the theme "t1".

dofile(string.match(arg[0], "^(.*/)") .. "check.lua")

local main = Main:create()
local renderer = Renderer:get_singleton()
local painter = PainterRenderer:new()
painter:set_screen_size(GUI.Point(640, 480))
check("no texture", painter:create_bitmap_from_texture(nil), -1)
local material = renderer:create_material()
check("no texture but a material", painter:create_bitmap_from_texture(material), -1)
local timer = GUI_Timer:new()
local skin = GUI.Skin:new()
local blue = GUI.Color(0, 0, 255)
skin:set_stylebox(GUI.SB_ROOT_CONTAINER, GUI.StyleBox(0, blue, blue, blue))

local root = GUI.Window:new(painter, timer, skin)
root:set_size(GUI.Point(640, 480))
-- The root frame fills the window; the square keeps its own size in the
-- middle.
local center = GUI.CenterContainer:new()
root:set_root_frame(center)
check("not expanding", tostring(center:has_expand_h()) .. tostring(center:has_expand_v()), "falsefalse")

local seen = {}
class("Square", GUI.Lua__Widget)
function Square:get_minimum_size_internal()
	return GUI.Point(40, 40)
end
-- The painter's local rectangle is the widget's own area.
function Square:draw(p_pos, p_size, p_exposed)
	self:get_window():get_painter():draw_fill_rect(GUI.Point(0, 0), GUI.Point(40, 40), GUI.Color(255, 0, 0))
end
function Square:mouse_button(p_pos, p_button, p_pressed, p_mask)
	table.insert(seen, "button " .. p_mask)
end
function Square:mouse_doubleclick(p_pos, p_mask)
	table.insert(seen, "doubleclick " .. p_mask)
end
local square = Square:new()
center:set_frame(square)

local unhandled = {}
local Keys = {}
function Keys.key(p_self, p_unicode, p_scan, p_pressed, p_repeat, p_mask)
	table.insert(unhandled, p_scan .. " " .. p_mask)
end
root.key_unhandled_signal:connect(Keys, "key")

local translator = GUI_EventTranslator:new(root)

local function pixel_text(p_x, p_y)
	local c = renderer:read_pixel(p_x, p_y)
	return c.r .. "," .. c.g .. "," .. c.b
end

-- The GUI's frame: display pixels through an orthographic projection, then
-- the timers, the GUI and the cursor; pixels are read before the swap.
local pixels = {}
local function draw_gui()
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
	painter:draw_cursor(GUI.Point(0, 0))
	pixels.square = pixel_text(320, 240)
	pixels.background = pixel_text(600, 400)
	renderer:frame_end()
end

local frames = 0
local loader
class("Loop", Lua__MainLoop)
function Loop:event(p_event) end
function Loop:request_quit() end
function Loop:init() end
function Loop:finish() end
function Loop:iteration(p_step)
	frames = frames + 1
	return frames >= 6
end
function Loop:draw()
	draw_gui()
	if frames == 2 then
		check("square", pixels.square, "255,0,0")
		check("background", pixels.background, "0,0,255")
		local file = FileAccess:create()
		local config = ConfigFile:new(file)
		loader = GUI.ThemeLoader:new(config, root)
		loader:set_theme_path(arg[1])
		loader:open("t1")
	end
end

local function push(p_event)
	translator:push_event(p_event)
end

local click = InputEvent:new_local()
click.type = InputEvent.MOUSE_BUTTON
click.mouse_button.x = 320
click.mouse_button.y = 240
click.mouse_button.button_index = GUI.BUTTON_LEFT
click.mouse_button.pressed = true
click.mouse_button.doubleclick = true
click.mouse_button.mod.shift = true
click.mouse_button.mod.control = true

local key = InputEvent:new_local()
key.type = InputEvent.KEY
key.key.scancode = KEY_F5
key.key.pressed = true
key.key.mod.shift = true
key.key.mod.control = true

local loop = Loop:new()
main:set_main_loop(loop)
draw_gui() -- lays the tree out before input arrives
push(click)
check("button then double click", table.concat(seen, "|"), "button 9216|doubleclick 9216")
push(key)
check("unhandled key", table.concat(unhandled, "|"), KEY_F5 .. " 9216")
for _, kind in ipairs({ InputEvent.NONE, InputEvent.JOYSTICK_MOTION, InputEvent.JOYSTICK_BUTTON, InputEvent.MESSAGE }) do
	local other = InputEvent:new_local()
	other.type = kind
	other.key.scancode = KEY_F6
	other.key.pressed = true
	push(other)
end
check("other events change nothing", #seen + #unhandled, 3)

main:run()
check("theme background", pixels.background, "0,255,0")
check("square after the theme", pixels.square, "255,0,0")

-- The root borrows its painter, timer and skin: deleting one is refused
-- while the root lives, and allowed once it is gone.
painter:delete()
check("painter kept", painter:get_display_size().x, 640)
translator:delete()
loader:delete()
root:delete()
painter:delete()
timer:delete()
skin:delete()
check("painter gone", pcall(painter.get_display_size, painter), false)
print("done")
