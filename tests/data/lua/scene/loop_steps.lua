-- Drives a script scene main loop by fixed steps, without a window.
-- Prints "ok <name>" or "FAIL <name>: <got>" for each check, then "done".

dofile(string.match(arg[0], "^(.*/)") .. "../check.lua")

local log = {}
local kept_event = nil
local answer = nil

class("StepLoop", Lua__SceneMainLoop)
function StepLoop:event_user(p_event)
	table.insert(log, "event " .. p_event.device_index)
	kept_event = p_event
end
function StepLoop:iteration_user(p_time)
	table.insert(log, "iteration " .. string.format("%.2f", p_time))
	return answer
end
function StepLoop:draw_current_camera()
	table.insert(log, "camera")
end
function StepLoop:draw_user()
	table.insert(log, "user draw")
end

local loop = StepLoop:new()
check("singleton", SceneMainLoop:get_singleton() ~= nil, true)
check("flags start at 0", loop:get_process_flags(), 0)
check("client index", (function() loop:set_client_index(4) return loop:get_client_index() end)(), 4)
check("same physics", loop:get_physics() == loop:get_physics(), true)
loop:get_physics():delete()
check("physics is lent", loop:get_physics():get_body_list_count(), 0)

-- Physics emissions per iteration by the loop's flags.
local physics_calls = 0
loop.physics_process_signal:connect(loop, function(p_self, p_step) physics_calls = physics_calls + 1 end)
for _, row in ipairs({ { 0, 0 }, { 1, 1 }, { 3, 0 } }) do
	physics_calls = 0
	loop:set_process_flags(row[1])
	loop:iteration(0.05)
	check("physics emissions with flags " .. row[1], physics_calls, row[2])
end

-- A long step is skipped; the events it had wait for the next, in order.
log = {}
for i = 1, 2 do
	local e = InputEvent()
	e.device_index = i
	loop:event(e)
end
loop:iteration(0.25)
check("long step runs nothing", table.concat(log, ","), "")
loop:iteration(0.05)
check("events then iteration", table.concat(log, ","), "event 1,event 2,iteration 0.05")
check("lent event detached", string.match(error_text_of(function() return kept_event.device_index end), "invalid 'self'"), "invalid 'self'")

-- What iteration_user answers decides the end of the frame loop.
for _, row in ipairs({ { nil, false }, { false, false }, { 7, true }, { {}, true } }) do
	answer = row[1]
	check("iteration answer " .. tostring(row[1] and type(row[1]) or row[1]), loop:iteration(0.05), row[2])
end
answer = nil
check("default iteration_user", loop:SceneMainLoop__iteration_user(5), false)

-- Without request_quit_user a close request changes nothing.
loop:request_quit()
check("quit ignored", loop:iteration(0.05), false)

-- A Lua draw_current_camera replaces the default drawing.
log = {}
loop:draw()
check("draw hooks", table.concat(log, ","), "camera,user draw")

-- One loop at a time: a second gives nil, whichever way it is made.
check("second new", StepLoop:new(), nil)
check("second new_local", SceneMainLoop:new_local(), nil)
check("second call", Lua__SceneMainLoop(), nil)

-- Cameras are held weakly.
local camera = CameraNode:new()
camera:set_as_current()
check("current camera", loop:get_current_camera() == camera, true)
camera:delete()
check("dropped camera", loop:get_current_camera(), nil)

-- A scene tree root with a script node that counts its frame callbacks.
local root = SceneNode:new()
class("Counter", Lua__Node)
local counter = Counter:new()
local calls = 0
counter.process_signal:connect(counter, function(p_self, p_flag, p_step) calls = calls + 1 end)
counter:set_process_flags(9)
root:add_child(counter)
loop:set_scene_tree(root)
loop:set_process_flags(1)
for i = 1, 3 do
	loop:iteration(0.05)
end
check("process calls", calls, 3)
check("in tree", counter:is_inside_scene_tree(), true)

-- A script deleting the loop from inside its own iteration (a node's
-- process callback) is refused: the loop is still stepping.
local delete_inside = true
counter.process_signal:connect(counter, function()
	if delete_inside then
		delete_inside = false
		loop:delete()
	end
end)
loop:iteration(0.05)
check("delete inside iteration refused", SceneMainLoop:get_singleton() == loop, true)
check("loop steps after the refusal", (function() loop:iteration(0.05) return calls end)(), 5)
loop:set_scene_tree(nil)

-- Deleting the loop clears the singleton and detaches what it lent.
local signal = loop.frame_process_signal
loop:delete()
check("no singleton", SceneMainLoop:get_singleton(), nil)
check("signal after delete", string.match(error_text_of(function() signal:connect({}, print) end), "invalid 'self'"), "invalid 'self'")
check("set_as_current without a loop", (function() local c = CameraNode:new() c:set_as_current() c:delete() return "survived" end)(), "survived")

root:delete()
counter:delete()
print("done")
