-- A GUI on screen for game scripts that check what a player sees: the
-- engine painter, timer and a skin carry a root window whose root frame is
-- the column `content`; input goes through the event translator, and each
-- frame is drawn through an orthographic projection of display pixels.
-- Run after check.lua, before the game's own script, as one main.lua:
-- the script sets its skin up, calls open_screen(), puts its frames into
-- `content` and ends with close_screen(), which fails the run when a check
-- failed.

local failed = 0
local check_value = check
function check(p_name, p_got, p_expected)
	if p_got ~= p_expected then
		failed = failed + 1
	end
	check_value(p_name, p_got, p_expected)
end

main = Main:create()
renderer = Renderer:get_singleton()
painter = PainterRenderer:new()
painter:set_screen_size(GUI.Point(640, 480))
timer = GUI_Timer:new()
skin = GUI.Skin:new()

function flat(p_r, p_g, p_b)
	local colour = GUI.Color(p_r, p_g, p_b)
	return GUI.StyleBox(0, colour, colour, colour)
end
skin:set_stylebox(GUI.SB_ROOT_CONTAINER, flat(0, 0, 0))

function open_screen()
	root = GUI.Window:new(painter, timer, skin)
	root:set_size(GUI.Point(640, 480))
	content = GUI.VBoxContainer:new()
	root:set_root_frame(content)
	translator = GUI_EventTranslator:new(root)
end

-- The colour at a GUI point as "r,g,b": GUI rows count down from the top,
-- the frame buffer's up from the bottom.
function pixel_text(p_point)
	local c = renderer:read_pixel(p_point.x, 479 - p_point.y)
	return c.r .. "," .. c.g .. "," .. c.b
end

-- One frame on a cleared screen in display pixels: p_draw paints it, then
-- what was drawn is replayed; the swap comes later, so pixels read after
-- this are the frame's.
function gui_frame(p_draw, p_clear)
	renderer:frame_begin()
	renderer:render_clear(Renderer.CLEAR_COLOR_DEPTH, p_clear or Color(0, 0, 0, 255), 1)
	renderer:render_set_matrix(Renderer.MATRIX_PROJECTION,
			Matrix4(2 / 640, 0, 0, 0, 0, -2 / 480, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1))
	renderer:render_set_matrix(Renderer.MATRIX_CAMERA, Matrix4())
	renderer:render_set_matrix(Renderer.MATRIX_WORLD, Matrix4())
	renderer:render_primitive_set_material(renderer:get_gui_material())
	p_draw()
	renderer:frame_end()
end

-- One frame of the GUI; the pixel asked for is read once the frame is
-- drawn, before the swap.
function draw_and_read(p_point)
	gui_frame(function()
		timer:poll()
		root:check_for_updates()
		root:redraw_all()
	end)
	return p_point and pixel_text(p_point)
end

function mouse_button(p_point, p_pressed)
	local event = InputEvent:new_local()
	event.type = InputEvent.MOUSE_BUTTON
	event.mouse_button.x = p_point.x
	event.mouse_button.y = p_point.y
	event.mouse_button.button_index = GUI.BUTTON_LEFT
	event.mouse_button.pressed = p_pressed
	translator:push_event(event)
end

function click(p_point)
	mouse_button(p_point, true)
	mouse_button(p_point, false)
end

function move_to(p_point)
	local event = InputEvent:new_local()
	event.type = InputEvent.MOUSE_MOTION
	event.mouse_motion.x = p_point.x
	event.mouse_motion.y = p_point.y
	translator:push_event(event)
end

function type_key(p_scancode, p_character)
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
function point_of(p_frame, p_x, p_y)
	local pos, size = p_frame:get_global_pos(), p_frame:get_size_cache()
	local x = p_x < 0 and pos.x + size.x + p_x or pos.x + p_x
	local y = p_y < 0 and pos.y + size.y + p_y or pos.y + p_y
	return GUI.Point(x, y)
end

-- A few frames of the engine's own main loop drawing the GUI, then the
-- window and its services go; a failed check fails the run.
function close_screen()
	class("ScreenLoop", Lua__MainLoop)
	function ScreenLoop:event(p_event) end
	function ScreenLoop:request_quit() end
	function ScreenLoop:init() end
	function ScreenLoop:finish() end
	function ScreenLoop:iteration(p_step) return true end
	function ScreenLoop:draw() draw_and_read() end
	local loop = ScreenLoop:new()
	main:set_main_loop(loop)
	main:run()

	translator:delete()
	root:delete()
	painter:delete()
	timer:delete()
	skin:delete()
	if failed > 0 then
		error(failed .. " checks failed")
	end
	print("done")
end
