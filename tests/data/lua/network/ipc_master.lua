-- The receiving side of two engine processes: a window's frame loop emits
-- what arrives on its IPC channel through Main's ipc_event. Argument: the
-- channel id. Stops once a message came or after about thirty seconds.

local ipc_id = arg[1]

class("WaitingLoop", Lua__MainLoop)
local started = os.time()
local got = nil
function WaitingLoop:event(p_event) end
function WaitingLoop:request_quit() end
function WaitingLoop:init() end
function WaitingLoop:iteration(p_time)
	Main:get_singleton():delay(10)
	return got ~= nil or os.time() - started > 30
end
function WaitingLoop:draw() end
function WaitingLoop:finish() end

-- The channel opens only once the window is there: a run that could not
-- open one is started again, and a poster must not have found a master in
-- the run that gave up.
local main = Main:create()
assert(main, "no window")
local channel = IPC:create()
assert(channel:start_master(ipc_id) == OK)
main:set_ipc(channel)
local listener = {}
main.ipc_event:connect(listener, function(p_self, p_name, p_value)
	got = p_name .. " " .. tostring(p_value)
end)
print("master ready")
io.stdout:flush()
local loop = WaitingLoop:new()
main:set_main_loop(loop)
main:run()
print("ipc_event: " .. tostring(got))
main:set_ipc(nil)
channel:delete()
main:delete()
loop:delete()
