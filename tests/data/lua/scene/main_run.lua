-- A game: a window, a script scene main loop, a scene with a dummy node, a
-- current camera and a script node that counts its frame callbacks.

local counts = { init = 0, iteration = 0, finish = 0, process = 0 }
local pixels = {}

class("Game", Lua__SceneMainLoop)
function Game:init_user()
	counts.init = counts.init + 1
end
function Game:iteration_user(p_time)
	counts.iteration = counts.iteration + 1
	return counts.iteration == 3
end
function Game:draw_user()
	local mode = Main:get_singleton():get_video_mode()
	local c = Renderer:get_singleton():read_pixel(mode.width / 2, mode.height / 2)
	table.insert(pixels, c.r .. "," .. c.g .. "," .. c.b .. "," .. c.a)
end
function Game:finish_user()
	counts.finish = counts.finish + 1
end

class("Ticker", Lua__Node)

local main = Main:create()
local game = Game:new()
game:set_process_flags(Node.MODE_FLAG_GAME)
local root = SceneNode:new()
root:add_child(DummyNode:new_local())
local camera = CameraNode:new()
root:add_child(camera)
local ticker = Ticker:new()
ticker:set_process_flags(Node.MODE_FLAG_GAME + Node.CALLBACK_FLAG_NORMAL)
ticker.process_signal:connect(ticker, function(p_self, p_flag, p_step)
	counts.process = counts.process + 1
end)
root:add_child(ticker)
game:set_scene_tree(root)
camera:set_as_current()
main:set_main_loop(game)
main:run()

print("init/iteration/finish " .. counts.init .. "/" .. counts.iteration .. "/" .. counts.finish)
print("process calls " .. counts.process)
-- A loaded machine may draw frames whose long step skipped the iteration.
local distinct = {}
for _, pixel in ipairs(pixels) do
	distinct[pixel] = true
end
local colours = {}
for pixel in pairs(distinct) do
	table.insert(colours, pixel)
end
print("drawn every iteration " .. tostring(#pixels >= counts.iteration))
print("pixels " .. table.concat(colours, " "))
print("current camera kept " .. tostring(game:get_current_camera() == camera))
root:remove_child(camera)
camera:delete()
collectgarbage()
print("current camera alone " .. tostring(game:get_current_camera()))

game:set_scene_tree(nil)
main:delete()
game:delete()
root:delete()
ticker:delete()
