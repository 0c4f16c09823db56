-- The example game's start-up script, run by `engine examples/demo`.
-- It opens the window, installs a main loop written in Lua and runs it: each
-- frame is cleared to the current colour, space moves on to the next colour,
-- Escape or q (or closing the window) quits. `--frames N` among the script's
-- arguments ends the demo after N frames, so it can run without anyone
-- watching.

local about = require("about.lua")

local FRAME_MSEC = 16

local COLOURS = {
	Color(40, 60, 110, 255),
	Color(170, 60, 40, 255),
	Color(50, 140, 70, 255),
	Color(200, 170, 40, 255),
}

-- The number after "--frames", or nil to run until the user quits.
local function frame_limit()
	for i = 1, #arg do
		if arg[i] == "--frames" then
			return tonumber(arg[i + 1])
		end
	end
	return nil
end

class("DemoLoop", Lua__MainLoop)

-- The engine's main loop takes no arguments of its own.
function DemoLoop:__parent_args__(p_limit)
end

function DemoLoop:__init__(p_limit)
	self.limit = p_limit
	self.frames = 0
	self.colour = 1
	self.quit = false
end

function DemoLoop:init()
	print(about.title)
	print(about.keys)
end

function DemoLoop:event(p_event)
	if p_event.type ~= InputEvent.KEY or not p_event.key.pressed or p_event.key.echo then
		return
	end
	local key = p_event.key.scancode
	if key == KEY_ESCAPE or key == KEY_q then
		self.quit = true
	elseif key == KEY_SPACE then
		self.colour = self.colour % #COLOURS + 1
	end
end

function DemoLoop:request_quit()
	self.quit = true
end

-- The frame loop runs as fast as it can; about 60 frames a second are
-- plenty for a cleared window.
function DemoLoop:iteration(p_time)
	self.frames = self.frames + 1
	Main:get_singleton():delay(FRAME_MSEC)
	return self.quit or (self.limit ~= nil and self.frames >= self.limit)
end

function DemoLoop:draw()
	local renderer = Renderer:get_singleton()
	renderer:frame_begin()
	renderer:render_clear(Renderer.CLEAR_COLOR_DEPTH, COLOURS[self.colour], 1.0)
	renderer:frame_end()
end

function DemoLoop:finish()
	print(string.format(about.farewell, self.frames))
end

local main = Main:create()
if not main then
	print(about.no_window)
	return
end
main:set_window_title("Engine demo")
local loop = DemoLoop:new(frame_limit())
main:set_main_loop(loop)
main:run()
main:delete()
loop:delete()
