-- The demo's main loop: a scene main loop written in Lua. It builds the
-- scene when the frames start, turns keys and the mouse into camera moves
-- and dropped balls, keeps to about 60 frames a second, and ends when the
-- player quits or after the number of frames it was given. The frame that
-- ends the run can be written to a PNG file.

local about = require("about.lua")
local DemoScene = require("demo_scene.lua")
local OrbitCamera = require("orbit_camera.lua")
local screenshot = require("screenshot.lua")

local FRAME_MSEC = 16
local STARTING_BALLS = 3
local TURN_SPEED = 1.5 -- radians a second while an arrow key is held
local DRAG_TURN = 0.01 -- radians per pixel of mouse drag
local ZOOM_STEP = 1.15
local WHEEL_UP, WHEEL_DOWN = 4, 5 -- mouse buttons

-- Held arrow keys: which way each one turns the camera (yaw, pitch).
local ARROWS = {
	[KEY_LEFT] = { -1, 0 },
	[KEY_RIGHT] = { 1, 0 },
	[KEY_UP] = { 0, 1 },
	[KEY_DOWN] = { 0, -1 },
}

local function quit(p_game)
	p_game.quit = true
end

local function drop_ball(p_game)
	p_game.scene:drop_ball()
end

local function zoom_in(p_game)
	p_game.camera:zoom(1 / ZOOM_STEP)
end

local function zoom_out(p_game)
	p_game.camera:zoom(ZOOM_STEP)
end

-- Keys pressed once: what each one does. "=" shares the "+" key.
local PRESSES = {
	[KEY_ESCAPE] = quit,
	[KEY_q] = quit,
	[KEY_SPACE] = drop_ball,
	[KEY_PLUS] = zoom_in,
	[KEY_EQUALS] = zoom_in,
	[KEY_KP_PLUS] = zoom_in,
	[KEY_MINUS] = zoom_out,
	[KEY_KP_MINUS] = zoom_out,
}

-- Mouse buttons pressed: the wheel zooms.
local BUTTONS = {
	[WHEEL_UP] = zoom_in,
	[WHEEL_DOWN] = zoom_out,
}

class("DemoGame", Lua__SceneMainLoop)

-- The engine's scene main loop takes no arguments of its own.
function DemoGame:__parent_args__(p_options)
end

-- p_options.frames: end after that many frames (nil: when the player
-- quits); p_options.screenshot: the PNG file the last frame is written to.
function DemoGame:__init__(p_options)
	self.options = p_options
	self.frames = 0
	self.quit = false
	self.ending = false
	self.held = {}
end

function DemoGame:init_user()
	local main = Main:get_singleton()
	local mode = main:get_video_mode()
	self.scene = DemoScene.new(Renderer:get_singleton())
	self.camera = OrbitCamera.new(Vector3(0, 1, 0), 0.35, 0.5, 14, mode.width / mode.height)
	self.scene.root:add_child(self.camera.node)
	self:set_process_flags(Node.MODE_FLAG_GAME)
	self:set_scene_tree(self.scene.root)
	self.camera.node:set_as_current()
	for i = 1, STARTING_BALLS do
		self.scene:drop_ball()
	end
	self.started_msec = main:get_running_time()
	self.last_msec = self.started_msec
end

function DemoGame:event_user(p_event)
	if p_event.type == InputEvent.KEY then
		self:key(p_event.key)
	elseif p_event.type == InputEvent.MOUSE_BUTTON then
		self:mouse_button(p_event.mouse_button)
	elseif p_event.type == InputEvent.MOUSE_MOTION then
		self:mouse_motion(p_event.mouse_motion)
	end
end

function DemoGame:key(p_key)
	if ARROWS[p_key.scancode] then
		self.held[p_key.scancode] = p_key.pressed or nil
	elseif p_key.pressed and not p_key.echo and PRESSES[p_key.scancode] then
		PRESSES[p_key.scancode](self)
	end
end

function DemoGame:mouse_button(p_button)
	if p_button.pressed and BUTTONS[p_button.button_index] then
		BUTTONS[p_button.button_index](self)
	end
end

-- Dragging with the left button held turns the camera.
function DemoGame:mouse_motion(p_motion)
	local left_held = p_motion.button_mask % 2 == 1 -- the left button is the mask's lowest bit
	if left_held then
		self.camera:turn(p_motion.relative_x * DRAG_TURN, p_motion.relative_y * DRAG_TURN)
	end
end

function DemoGame:request_quit_user()
	self.quit = true
end

-- Turns the camera for the arrow keys held during p_time seconds.
function DemoGame:turn_by_arrows(p_time)
	for key in pairs(self.held) do
		self.camera:turn(ARROWS[key][1] * TURN_SPEED * p_time, ARROWS[key][2] * TURN_SPEED * p_time)
	end
end

-- Waits out what is left of this frame's share of time.
function DemoGame:pace()
	local main = Main:get_singleton()
	local spent = main:get_running_time() - self.last_msec
	if spent < FRAME_MSEC then
		main:delay(FRAME_MSEC - spent)
	end
	self.last_msec = main:get_running_time()
end

function DemoGame:iteration_user(p_time)
	self.frames = self.frames + 1
	self:turn_by_arrows(p_time)
	self:pace()
	local limit = self.options.frames
	self.ending = self.quit or (limit ~= nil and self.frames >= limit)
	return self.ending
end

-- The frame that ends the run is on screen now, before it is shown.
function DemoGame:draw_user()
	if self.ending and self.options.screenshot and not self.shot_taken then
		self.shot_taken = true
		screenshot.write(self.options.screenshot)
	end
end

function DemoGame:finish_user()
	local seconds = (Main:get_singleton():get_running_time() - self.started_msec) / 1000
	print(string.format(about.farewell, self.frames, seconds > 0 and self.frames / seconds or 0))
end

-- Takes the scene down once the frames are over.
function DemoGame:release()
	self:set_scene_tree(nil)
	self.scene:release()
end

return DemoGame
