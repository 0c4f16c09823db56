-- The example game's start-up script, run by `engine examples/demo`.
-- It opens the window and runs the demo's scene main loop (demo_game.lua)
-- until the player quits. Among the script's arguments, `--frames N` ends
-- the demo after N frames, so it can run without anyone watching, and
-- `--screenshot FILE` writes the last frame to FILE as a PNG picture.

local about = require("about.lua")
local DemoGame = require("demo_game.lua")

-- The value given after p_name among the arguments, or nil.
local function option(p_name)
	for i = 1, #arg do
		if arg[i] == p_name then
			return arg[i + 1]
		end
	end
	return nil
end

local main = Main:create()
if not main then
	-- A distinct status, so the run script can tell a refused window (worth
	-- another try on a fresh display) from a fault in the game.
	print(about.no_window)
	os.exit(about.no_window_status)
end
main:set_window_title("Engine demo")
print(about.title)
print(about.keys)
local game = DemoGame:new({ frames = tonumber(option("--frames")), screenshot = option("--screenshot") })
main:set_main_loop(game)
main:run()
game:release()
main:delete()
game:delete()
