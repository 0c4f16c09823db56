-- The script API of Main, MainLoop and VideoMode as a game script meets it:
-- each check prints its name and its results, which the test compares.
local function check(name, ...) print(name .. ": " .. table.concat((function(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end return t end)(...), " | ")) end
local m = VideoMode()
check("default", m.width, m.height, m.fullscreen, m.resizable)
m = VideoMode(800)
check("width only", m.width, m.height, m.fullscreen, m.resizable)
m = VideoMode(800, 600, true)
check("fullscreen", m.width, m.height, m.fullscreen, m.resizable)
m.width = 1023.9 check("width 1023.9", m.width)
m.width = "12" check("width '12'", m.width)
m.fullscreen = nil check("fullscreen nil", m.fullscreen)
check("width table", pcall(function() m.width = {} end))
check("aspect", string.format("%.17g", VideoMode():get_aspect()))
local main = Main:create(VideoMode(320, 240))
check("mouse pos", select('#', main:get_mouse_pos(0, 0)))
check("mouse pos without arguments", pcall(function() return main:get_mouse_pos() end))
class("ZeroLoop", Lua__MainLoop)
local iterations = 0
function ZeroLoop:event(e) end
function ZeroLoop:request_quit() end
function ZeroLoop:init() end
function ZeroLoop:iteration(t)
	iterations = iterations + 1
	if iterations == 3 then return 0 end
end
function ZeroLoop:draw() end
function ZeroLoop:finish() end
local loop = ZeroLoop:new()
main:set_main_loop(loop)
local other = Lua__MainLoop:new()
main:set_main_loop(other)
loop:MainLoop__set_main_loop(other)
main:set_main_loop(nil)
check("installed loop kept", tolua.type(main:get_main_loop()), main:get_main_loop() == loop)
main:run()
check("iterations until 0", iterations)
main:delete()
other:delete()
loop:delete()
print("done")
