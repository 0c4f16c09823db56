-- Run 2 of a game: loads "scenes/red" by path, installs it in a scene main
-- loop, makes its camera current through IAPI call and reads the centre
-- pixel of the third frame.

local main = Main:create()
local r = Renderer:get_singleton()
local scene = IAPI_Persist:get_singleton():load("scenes/red")
local mode = main:get_video_mode()
local frames = 0
local centre = "none"
class("Game", Lua__SceneMainLoop)
function Game:draw_user()
	frames = frames + 1
	if frames == 3 then
		local c = r:read_pixel(mode.width / 2, mode.height / 2)
		centre = c.r .. "," .. c.g .. "," .. c.b
	end
end
function Game:iteration_user(p_time)
	return frames >= 3
end
local game = Game:new()
game:set_process_flags(Node.MODE_FLAG_GAME)
game:set_scene_tree(scene)
scene:get_node("camera"):call("set_as_current")
main:set_main_loop(game)
main:run()
print("centre " .. centre)
game:set_scene_tree(nil)
main:delete()
game:delete()
