-- The bundled demo's input, fed to its own scene main loop one event at a
-- time: space drops a ball (repeats, releases, clicks and other keys do
-- not), arrow keys and left-button drags orbit the camera, + and - and the
-- wheel zoom, Escape, q and closing the window end the run.
-- Prints "ok <name>" or "FAIL <name>: <got> ~= <expected>" for each check,
-- then "done".

local here = string.match(arg[0], "^(.*/)")
dofile(here .. "../check.lua")
GlobalVars:get_singleton():set("path/resources", here .. "../../../../examples/demo")

local DemoGame = require("demo_game.lua")

local function key(p_scancode, p_pressed, p_echo)
	local event = InputEvent()
	event.type = InputEvent.KEY
	event.key.scancode = p_scancode
	event.key.pressed = p_pressed ~= false
	event.key.echo = p_echo == true
	return event
end

local function button(p_index)
	local event = InputEvent()
	event.type = InputEvent.MOUSE_BUTTON
	event.mouse_button.button_index = p_index
	event.mouse_button.pressed = true
	return event
end

local function motion(p_mask, p_dx, p_dy)
	local event = InputEvent()
	event.type = InputEvent.MOUSE_MOTION
	event.mouse_motion.button_mask = p_mask
	event.mouse_motion.relative_x = p_dx
	event.mouse_motion.relative_y = p_dy
	return event
end

-- A demo loop with its scene built, handed to p_use, then taken down.
local function with_game(p_use)
	local game = DemoGame:new({})
	game:init_user()
	p_use(game)
	game:release()
	game:delete()
end

local function near(p_a, p_b)
	return math.abs(p_a - p_b) < 1e-4
end

local main = Main:create()

with_game(function(game)
	local balls = #game.scene.balls
	for _, event in ipairs({ key(KEY_SPACE, true, true), key(KEY_SPACE, false), button(1), key(KEY_a) }) do
		game:event_user(event)
	end
	check("repeats, releases, clicks and other keys drop nothing", #game.scene.balls, balls)
	game:event_user(key(KEY_SPACE))
	check("space drops a ball", #game.scene.balls, balls + 1)
	check("nothing asked to quit", game:iteration_user(0), false)
end)

-- Camera moves: each row is the events, then what the camera must show.
with_game(function(game)
	local camera = game.camera
	for _, row in ipairs({
		{ "+ zooms in", { key(KEY_PLUS) }, function(b) return camera.distance < b.distance end },
		{ "- zooms out", { key(KEY_MINUS) }, function(b) return camera.distance > b.distance end },
		{ "wheel up zooms in", { button(4) }, function(b) return camera.distance < b.distance end },
		{ "wheel down zooms out", { button(5) }, function(b) return camera.distance > b.distance end },
		{ "a left-button drag turns", { motion(1, 10, 5) },
			function(b) return near(camera.yaw, b.yaw + 0.1) and near(camera.pitch, b.pitch + 0.05) end },
		{ "a move without the button does not", { motion(0, 10, 5) },
			function(b) return camera.yaw == b.yaw and camera.pitch == b.pitch end },
	}) do
		local before = { distance = camera.distance, yaw = camera.yaw, pitch = camera.pitch }
		for _, event in ipairs(row[2]) do
			game:event_user(event)
		end
		check(row[1], row[3](before), true)
	end
	-- A held arrow turns the camera for as long as it is held.
	local turned = (camera.yaw - 0.75) % (2 * math.pi)
	game:event_user(key(KEY_LEFT))
	game:iteration_user(0.5)
	check("a held arrow turns by its speed", near(camera.yaw, turned), true)
	game:event_user(key(KEY_LEFT, false))
	game:iteration_user(0.5)
	check("a released arrow stops", near(camera.yaw, turned), true)
	-- However far it is turned, the camera stays above the floor.
	game:event_user(motion(1, 0, -1000))
	local eye = camera.node:get_global_matrix():get_translation()
	check("the camera stays above the floor", eye.y > 1, true)
end)

for _, row in ipairs({
	{ "Escape quits", function(game) game:event_user(key(KEY_ESCAPE)) end },
	{ "q quits", function(game) game:event_user(key(KEY_q)) end },
	{ "closing the window quits", function(game) game:request_quit_user() end },
}) do
	with_game(function(game)
		row[2](game)
		check(row[1], game:iteration_user(0), true)
	end)
end

main:delete()
print("done")
