-- The sending side of two engine processes: waits (bounded) for the master
-- of the channel, then posts one message. Argument: the channel id.

local ipc_id = arg[1]
local channel = IPC:create()
local timer = Semaphore:create()
local tries = 0
-- Up to ninety seconds: on a loaded machine the master's window (its X
-- connection and GL set-up) can take half a minute and more.
while not channel:is_master_present(ipc_id) and tries < 4500 do
	timer:wait_with_timeout(20)
	tries = tries + 1
end
print("connect: " .. channel:connect_to_master(ipc_id))
local err = channel:post_message("hello", 5)
print("posted: " .. err)
-- The same message again, every half second, to whichever master is there
-- until none is (the master ends once a message came): a master run that
-- gave up (its window refused on a loaded machine) and was started again
-- never saw the first one.
local again = 0
while channel:is_master_present(ipc_id) and again < 60 do
	timer:wait_with_timeout(500)
	if channel:connect_to_master(ipc_id) == OK then
		channel:post_message("hello", 5)
	end
	again = again + 1
end
timer:delete()
channel:delete()
