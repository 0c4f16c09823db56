-- The bundled demo's own scene main loop, run in a window for a few hundred
-- frames: a ball dropped by the space key lands on the floor, Escape ends
-- the run, and the last frame shows the scene with its checkered floor.
-- Prints "ok <name>" or "FAIL <name>: <got> ~= <expected>" for each check,
-- then "done".

local here = string.match(arg[0], "^(.*/)")
dofile(here .. "../check.lua")
-- The demo's scripts require each other below the resources.
GlobalVars:get_singleton():set("path/resources", here .. "../../../../examples/demo")

local DemoGame = require("demo_game.lua")
local DemoScene = require("demo_scene.lua")
local floor_texture = require("floor_texture.lua")

local SPACE_FRAME, ESCAPE_FRAME, LIMIT = 20, 240, 600

local function key_event(p_scancode)
	local event = InputEvent()
	event.type = InputEvent.KEY
	event.key.pressed = true
	event.key.scancode = p_scancode
	return event
end

local function brightness(p_colour)
	return p_colour.r + p_colour.g + p_colour.b
end

-- The window pixel (x right, y up) where the camera draws p_point.
local function to_screen(p_camera, p_point, p_width, p_height)
	local seen = Vector3(p_point.x, p_point.y, p_point.z)
	p_camera:get_global_matrix():inverse():transform(seen)
	local projection = p_camera:get_projection_matrix()
	local x = projection:get(0, 0) * seen.x / -seen.z
	local y = projection:get(1, 1) * seen.y / -seen.z
	return math.floor((x + 1) * p_width / 2), math.floor((y + 1) * p_height / 2)
end

class("CheckedDemo", DemoGame)
function CheckedDemo:__parent_args__(p_options)
	return p_options
end

-- Presses space and Escape through the demo's own event handler, on the
-- frames chosen.
function CheckedDemo:iteration_user(p_time)
	if self.frames + 1 == SPACE_FRAME then
		self.balls_before_space = #self.scene.balls
		self:event_user(key_event(KEY_SPACE))
		self.space_ball = self.scene.balls[#self.scene.balls]
	elseif self.frames + 1 == ESCAPE_FRAME then
		self:event_user(key_event(KEY_ESCAPE))
	end
	return DemoGame.iteration_user(self, p_time)
end

function CheckedDemo:draw_user()
	DemoGame.draw_user(self)
	if self.ending and not self.checked then
		self.checked = true
		self:check_frame()
	end
end

-- Many colours across the frame, not one.
function CheckedDemo:check_colours(p_width, p_height)
	local renderer = Renderer:get_singleton()
	local seen, count = {}, 0
	for x = 0, 15 do
		for y = 0, 11 do
			local c = renderer:read_pixel(math.floor((x + 0.5) * p_width / 16), math.floor((y + 0.5) * p_height / 12))
			local key = c.r .. "," .. c.g .. "," .. c.b
			count = count + (seen[key] and 0 or 1)
			seen[key] = true
		end
	end
	check("the frame has many colours", count >= 8, true)
end

-- The middles of neighbouring floor squares, in front of the camera and
-- away from where the balls fall: a light square shows brighter than the
-- dark one beside it, as the checkerboard has them.
function CheckedDemo:check_floor(p_width, p_height)
	local renderer = Renderer:get_singleton()
	for _, pair in ipairs({ { 5.5, 3.5, 6.5, 3.5 }, { -2.5, 5.5, -2.5, 6.5 }, { 0.5, 7.5, 1.5, 7.5 } }) do
		local name = string.format("floor squares at (%g, %g) and (%g, %g)", unpack(pair))
		local colours = {}
		for i = 0, 1 do
			local x, z = pair[2 * i + 1], pair[2 * i + 2]
			local sx, sy = to_screen(self.camera.node, Vector3(x, 0, z), p_width, p_height)
			local colour = renderer:read_pixel(sx, sy)
			colours[floor_texture.is_light(x, z) and "light" or "dark"] = colour
		end
		local difference = brightness(colours.light) - brightness(colours.dark)
		check(name .. " differ as the pattern says", difference > 90 and "differ" or difference, "differ")
	end
end

-- Every ball rests on something, none fell through the floor, and the ball
-- space dropped left its starting height and lies on the floor's level or
-- on another ball.
function CheckedDemo:check_balls()
	check("space dropped a ball", #self.scene.balls, self.balls_before_space + 1)
	local lowest = math.huge
	for _, ball in ipairs(self.scene.balls) do
		lowest = math.min(lowest, ball:get_rigid_body():get_transform():get_translation().y)
	end
	check("no ball under the floor", lowest > DemoScene.BALL_RADIUS - 0.1, true)
	local place = self.space_ball:get_rigid_body():get_transform():get_translation()
	check("the dropped ball ends above the floor", place.y > DemoScene.BALL_RADIUS - 0.1, true)
	check("the dropped ball fell", place.y < DemoScene.DROP_HEIGHT - 2, true)
	check("the dropped ball is at rest", self.space_ball:get_rigid_body():get_linear_velocity():length() < 0.5, true)
	local shown = self.space_ball:get_child_by_index(0):get_global_matrix():get_translation()
	check("its mesh is drawn where it is", shown:distance_to(place) < 1e-3, true)
end

function CheckedDemo:check_frame()
	local mode = Main:get_singleton():get_video_mode()
	self:check_colours(mode.width, mode.height)
	self:check_floor(mode.width, mode.height)
	self:check_balls()
end

local main = Main:create()
local game = CheckedDemo:new({ frames = LIMIT })
main:set_main_loop(game)
main:run()
check("Escape ended the run", game.frames, ESCAPE_FRAME)
check("the last frame was checked", game.checked, true)
game:release()
main:delete()
game:delete()
print("done")
